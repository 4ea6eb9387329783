#include "text/LineViews.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace pelerin {
namespace {

using Model = std::vector<std::string_view>;

void ExpectSame(const LineViews& views, const Model& model) {
    ASSERT_EQ(views.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(views[i].data(), model[i].data()) << "view " << i;
        ASSERT_EQ(views[i].size(), model[i].size()) << "view " << i;
    }
}

// Every operation the pass uses, applied at random to the array and to a vector, across the
// sizes where a small array becomes a large one that is mapped ahead as it grows.
TEST(LineViews, DoesWhatAVectorDoesAtEverySize) {
    const std::string text(4096, 'x');
    std::mt19937 random(18);
    auto any_view = [&] {
        const size_t at = random() % text.size();
        return std::string_view(text).substr(at, random() % 70);
    };
    LineViews views;
    Model model;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const size_t choice = random() % 100;
        if (choice < 40) {
            // Long runs of lines, as a station of a large transfer gets them.
            const size_t count = random() % 2000;
            for (size_t i = 0; i < count; ++i) {
                const std::string_view line = any_view();
                views.push_back(line);
                model.push_back(line);
            }
        } else if (choice < 50 && !model.empty()) {
            const size_t first = random() % model.size();
            const size_t count = random() % (model.size() - first + 1);
            views.erase(views.begin() + first, views.begin() + first + count);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(first),
                        model.begin() + static_cast<std::ptrdiff_t>(first + count));
        } else if (choice < 60 && !model.empty()) {
            // Its own views appended again, which may move the array while they are read.
            const size_t first = random() % model.size();
            const size_t count = random() % (model.size() - first + 1);
            views.insert(views.end(), views.begin() + first, views.begin() + first + count);
            const Model copied(model.begin() + static_cast<std::ptrdiff_t>(first),
                               model.begin() + static_cast<std::ptrdiff_t>(first + count));
            model.insert(model.end(), copied.begin(), copied.end());
        } else if (choice < 65) {
            const Model other{any_view(), any_view(), any_view()};
            const size_t at = model.empty() ? 0 : random() % model.size();
            views.insert(views.begin() + at, other.data(), other.data() + other.size());
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), other.begin(),
                         other.end());
        } else if (choice < 70) {
            const size_t count = random() % (model.size() + 50);
            views.resize(count);
            model.resize(count);
        } else if (choice < 75 && !model.empty()) {
            // Its own later views moved to the front, as the sequence check settles lines.
            const size_t first = random() % model.size();
            views.assign(views.begin() + first, views.end());
            model.assign(model.begin() + static_cast<std::ptrdiff_t>(first), model.end());
        } else if (choice < 80) {
            LineViews copy(views);
            ExpectSame(copy, model);
            views = std::move(copy);
        } else if (choice < 83) {
            views.reserve(model.size() + random() % 100000);
        } else if (choice < 85 && !model.empty()) {
            views.pop_back();
            model.pop_back();
        } else if (choice < 86) {
            views.clear();
            model.clear();
        }
        ExpectSame(views, model);
        if (model.size() > 200000) {
            views.resize(1000);
            model.resize(1000);
        }
    }
    EXPECT_THROW(views.at(views.size()), std::out_of_range);
}

}  // namespace
}  // namespace pelerin
