// A station database that cannot be reached, is locked, refuses a statement or is full.
#pragma once

#include <stdexcept>
#include <string>

namespace pelerin {

class StoreError : public std::runtime_error {
  public:
    // `lasting`: the next run meets the same refusal (a missing privilege, a schema of
    // another pelerin) until someone acts on the message.
    explicit StoreError(const std::string& what, bool lasting = false)
        : std::runtime_error(what), lasting_(lasting) {}

    bool Lasting() const { return lasting_; }

  private:
    bool lasting_;
};

}  // namespace pelerin
