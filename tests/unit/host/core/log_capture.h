#pragma once
// Starts the log and the cvar registry for one test and reads back what was logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/cvar.h"
#include "host/core/log.h"

struct LoggedLine {
    uint32_t level;
    std::string subsystem;
    std::string message;
};

class LogCapture {
  public:
    // Logging is made ready at `level`; nothing is written to standard output.
    explicit LogCapture(const char *level = "spam") {
        cvar_set("log.level", level);
        cvar_set("log.stdout", "false");
        EXPECT_EQ(log_init(), 1);
        take();  // the opening lines; what log_ready itself reports is kept
        EXPECT_EQ(log_ready(), 1);
    }
    ~LogCapture() {
        log_quit();
        cvar_quit();
    }

    // Everything appended since the last call, in order.
    std::vector<LoggedLine> take() {
        std::vector<LoggedLine> lines;
        log_entry *list = log_get_entries();
        for (log_entry *e = list; e != nullptr; e = e->next) {
            lines.push_back({e->level, e->subsystem, e->message});
        }
        log_free_entries(list);
        return lines;
    }

    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const LoggedLine &line : take()) {
            out.push_back(line.message);
        }
        return out;
    }
};
