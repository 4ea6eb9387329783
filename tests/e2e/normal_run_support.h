// Normal runs against the logger simulator: the system file that names it, a transfer it
// can send, and the files a run leaves that a process-only run leaves too.
#pragma once

#include <string>

#include "e2e_support.h"
#include "support/Simulator.h"
#include "support/Tree.h"
#include "tools/encoder/TransferGenerator.h"

namespace pelerin {

// Data directory "data/", the simulator's line, the stations taken from the data.
inline std::string SystemOn(const Simulator& logger, const std::string& number,
                            const std::string& baud = "9600") {
    return SystemFile({"data/", logger.Link() + "," + baud, "", "", number, "", "*"});
}

// Three stations, four days: more than 32 KB, so a complete transfer is acknowledged.
inline std::string GeneratedTransfer() {
    encoder::GeneratorSettings settings;
    settings.days = 4;
    encoder::GeneratorState state;
    return encoder::GenerateTransfer(settings, state);
}

// Every file of the run's directory that a process-only run also leaves, run time masked.
inline Tree FiledTree(const TempDir& dir) {
    Tree tree = ReadTree(dir.Path());
    for (const char* name : {"transfer.bin", "logger", "sim.log"}) {
        tree.erase(name);
    }
    for (auto& [name, bytes] : tree) {
        bytes = MaskRunTime(bytes);
    }
    return tree;
}

}  // namespace pelerin
