#include "base/plinth/lib/system/debug_lines.hpp"

#include <mutex>

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

namespace plinth::Debug_lines {

namespace {

// The process's files, reported once; the tables are read on first use and kept. The library
// is not safe to use from several threads at once, hence the mutex.
struct tables {
    std::mutex m;
    Dwfl* dwfl = nullptr;
};

tables& process_tables() {
    static tables* t = [] {
        static const Dwfl_Callbacks callbacks = {.find_elf = dwfl_linux_proc_find_elf,
                                                 .find_debuginfo = dwfl_standard_find_debuginfo,
                                                 .section_address = nullptr,
                                                 .debuginfo_path = nullptr};
        auto* fresh = new tables;  // used until exit, never freed
        fresh->dwfl = dwfl_begin(&callbacks);
        if (fresh->dwfl != nullptr) {
            dwfl_report_begin(fresh->dwfl);
            int failed = dwfl_linux_proc_report(fresh->dwfl, getpid());
            if (dwfl_report_end(fresh->dwfl, nullptr, nullptr) != 0 || failed != 0) {
                dwfl_end(fresh->dwfl);
                fresh->dwfl = nullptr;
            }
        }
        return fresh;
    }();
    return *t;
}

}  // namespace

std::optional<position> find(uintptr_t address) {
    tables& t = process_tables();
    std::lock_guard lock(t.m);
    if (t.dwfl == nullptr) {
        return std::nullopt;
    }
    Dwfl_Module* module = dwfl_addrmodule(t.dwfl, address);
    Dwarf_Addr bias = 0;
    Dwarf_Die* unit = module != nullptr ? dwfl_module_addrdie(module, address, &bias) : nullptr;
    // The unit found may only come near: the linker leaves the tables of code it dropped at
    // address 0, and such a unit's ranges start there.
    if (unit == nullptr || dwarf_haspc(unit, address - bias) != 1) {
        return std::nullopt;
    }
    Dwfl_Line* row = dwfl_module_getsrc(module, address);
    int line = 0;
    int column = 0;
    const char* file =
        row != nullptr ? dwfl_lineinfo(row, nullptr, &line, &column, nullptr, nullptr) : nullptr;
    if (file == nullptr || line == 0) {
        return std::nullopt;
    }
    return position{.file = file, .line = line, .column = column};
}

}  // namespace plinth::Debug_lines
