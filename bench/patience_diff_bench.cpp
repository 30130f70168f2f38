// A unified diff with three lines of context between two files of 100,000 lines, about 1% of
// them changed, moved or inserted, against the patience diff of libgit2 in the same process.
//
// Both sides do the same work: each reads both files, computes the hunks by the patience
// algorithm and prints them in unified form to /dev/null. Each reports its hunk count, so
// that the two can be compared.

#include "base/plinth/extended/lib/containers/patience_diff.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <git2.h>
#include <unistd.h>

#include "base/plinth/extended/lib/init.hpp"
#include "base/plinth/lib/core/poly.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

namespace P = plinth_extended::Patience_diff;

// Times a complete diff job on one generated pair of files, done once with get_hunks and once with
// libgit2. The main function starts both libraries, has write_files create the pair in a fresh
// temporary directory, runs the benchmarks and then deletes the pair. The paths travel through the
// static returned by paths(), so write_files has to run before either benchmark body. File
// reading, diffing, formatting and output all happen inside the timed loops, and the hunk counts
// come out as counters.
constexpr int64_t lines = 100'000;

struct files {
    std::string dir;
    std::string old_file;
    std::string new_file;
};

files& paths() {
    static files f;
    return f;
}

// Source-like lines: mostly distinct statements, with the blank lines and closing braces that
// repeat throughout real files.
std::string line_text(uint64_t i) {
    // Lines whose index leaves remainder 3 or 7 are the repeated ones, about 18% of the file. The
    // others carry their index and so are unique, which gives a patience diff its anchors: i = 5
    // gives "    value_5 = compute(35, state);".
    switch (i % 11) {
    case 3:
        return "";
    case 7:
        return "    }";
    default:
        return "    value_" + std::to_string(i) + " = compute(" + std::to_string(i * 7 % 1000) +
               ", state);";
    }
}

void write_lines(const std::string& path, const std::vector<std::string>& ls) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& l : ls) {
        // The last line gets its newline too, so split_lines yields exactly as many elements as
        // were written.
        out << l << '\n';
    }
}

// The new file: the old one with about 1% of lines changed, 0.3% moved elsewhere and 0.3%
// inserted, at scattered places.
void write_files() {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/patience_diff_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    files& f = paths();
    f.dir = dir;
    f.old_file = f.dir + "/old";
    f.new_file = f.dir + "/new";
    std::vector<std::string> a;
    std::vector<std::string> b;
    // Lines taken out of the new file and not yet put back. It works as a stack: the line removed
    // last is the first to reappear.
    std::vector<std::string> moved;
    // A fixed seed gives the same pair of files on each run, so timings and hunk counts stay
    // comparable.
    uint64_t seed = 54;
    for (uint64_t i = 0; i < lines; ++i) {
        a.push_back(line_text(i));
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The generator wraps modulo 2^64, which leaves its low bits with short periods, so the
        // draw uses the high ones. The result lies in 0..999, and one step is one tenth of a
        // percent: r < 10 is the 1% of changed lines.
        uint64_t r = (seed >> 33) % 1000;
        if (r < 10) {
            b.push_back(a.back() + " // changed");
        } else if (r < 13) {
            moved.push_back(a.back());
        } else {
            b.push_back(a.back());
        }
        // These draws also passed through the last branch above, so the new line follows an
        // unchanged copy of the old one.
        if (r >= 13 && r < 16) {
            b.push_back("    inserted(" + std::to_string(i) + ");");
        }
        if (r >= 16 && r < 19 && !moved.empty()) {
            b.push_back(moved.back());
            moved.pop_back();
        }
    }
    // Lines still waiting for a new place go to the end. The new file therefore lacks no old line,
    // except in its changed form.
    b.insert(b.end(), moved.begin(), moved.end());
    write_lines(f.old_file, a);
    write_lines(f.new_file, b);
}

void remove_files() {
    const files& f = paths();
    // The files go first because rmdir removes only an empty directory.
    for (const std::string& p : {f.old_file, f.new_file}) {
        std::remove(p.c_str());
    }
    rmdir(f.dir.c_str());
}

// Lines as views into the file's text.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views own nothing, so the text must outlive them and whatever is built from them.
    // "a\n\nb" gives "a", "" and "b"; empty text gives no lines.
    std::vector<std::string_view> r;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) {
            // A last line without a newline runs to the end of the text; the next start is then
            // past the end and stops the loop.
            nl = text.size();
        }
        r.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return r;
}

// "start,size", with the start before the hunk when it is empty, as unified diffs write it.
std::string hunk_side(int64_t start, int64_t size) {
    // A side starting at 5 with 3 lines gives "5,3"; an empty side starting at 5 gives "4,0".
    return std::to_string(size == 0 ? start - 1 : start) + "," + std::to_string(size);
}

void print_unified(std::string& out, const std::vector<P::Hunk::t<std::string_view>>& hunks) {
    auto lines_with = [&](char mark, const std::vector<std::string_view>& ls) {
        for (std::string_view l : ls) {
            out += mark;
            out += l;
            out += '\n';
        }
    };
    // The hunks are first converted by unified, and the branches below print the Same, Old and New
    // ranges. A range of another kind would add nothing to the output.
    for (const auto& h : P::unified(hunks)) {
        out += "@@ -" + hunk_side(h.old_start, h.old_size) + " +" +
               hunk_side(h.new_start, h.new_size) + " @@\n";
        for (const auto& r : h.ranges) {
            if (const auto* s = std::get_if<P::Range::Same<std::string_view>>(&r)) {
                for (const auto& [x, y] : s->pairs) {
                    out += ' ';
                    // Both halves of a pair compared equal under the comparison passed to
                    // get_hunks, so one of them is enough for the context line.
                    out += y;
                    out += '\n';
                }
            } else if (const auto* o = std::get_if<P::Range::Old<std::string_view>>(&r)) {
                lines_with('-', o->elements);
            } else if (const auto* n = std::get_if<P::Range::New<std::string_view>>(&r)) {
                lines_with('+', n->elements);
            }
        }
    }
}

void ours(benchmark::State& state) {
    const files& f = paths();
    auto sink = plinth::Out_channel::create("/dev/null");
    int64_t hunk_count = 0;
    for (auto _ : state) {
        // Both texts are declared before the line vectors and the hunks, whose views point into
        // them, and stay alive until the iteration ends.
        std::string old_text = plinth::In_channel::read_all(f.old_file);
        std::string new_text = plinth::In_channel::read_all(f.new_file);
        auto a = split_lines(old_text);
        auto b = split_lines(new_text);
        auto hunks =
            P::get_hunks([](const std::string_view& s) -> const std::string_view& { return s; },
                         [](std::string_view x, std::string_view y) {
                             return plinth::Polymorphic_compare::compare(x, y);
                         },
                         3, a, b);
        std::string out = "--- " + f.old_file + "\n+++ " + f.new_file + "\n";
        print_unified(out, hunks);
        plinth::Out_channel::output_string(sink, out);
        // Flushing here keeps the cost of writing inside the iteration that produced the text.
        plinth::Out_channel::flush(sink);
        hunk_count = static_cast<int64_t>(hunks.size());
    }
    plinth::Out_channel::close(sink);
    state.counters["hunks"] = static_cast<double>(hunk_count);
}

void peer(benchmark::State& state) {
    const files& f = paths();
    auto sink = plinth::Out_channel::create("/dev/null");
    // Initialised by the call rather than the initialiser macro, which leaves fields out.
    git_diff_options options{};
    if (git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION) != 0) {
        state.SkipWithError("libgit2 could not initialise its diff options");
        return;
    }
    options.flags = GIT_DIFF_PATIENCE;
    options.context_lines = 3;
    int64_t hunk_count = 0;
    for (auto _ : state) {
        std::string old_text = plinth::In_channel::read_all(f.old_file);
        std::string new_text = plinth::In_channel::read_all(f.new_file);
        git_patch* patch = nullptr;
        git_buf out = GIT_BUF_INIT;
        // The second call runs only if the first succeeded. If the first fails, patch is still
        // null, which git_patch_free accepts.
        if (git_patch_from_buffers(&patch, old_text.data(), old_text.size(), f.old_file.c_str(),
                                   new_text.data(), new_text.size(), f.new_file.c_str(),
                                   &options) != 0 ||
            git_patch_to_buf(&out, patch) != 0) {
            git_patch_free(patch);
            state.SkipWithError("libgit2 could not diff the files");
            // SkipWithError does not leave the loop by itself, so the break is required.
            break;
        }
        plinth::Out_channel::output_string(sink, std::string_view(out.ptr, out.size));
        plinth::Out_channel::flush(sink);
        // The count is read while the patch still exists, and the text above is written before its
        // buffer is disposed of.
        hunk_count = static_cast<int64_t>(git_patch_num_hunks(patch));
        git_buf_dispose(&out);
        git_patch_free(patch);
    }
    plinth::Out_channel::close(sink);
    state.counters["hunks"] = static_cast<double>(hunk_count);
}

// UseRealTime appends "/real_time" to the registered name. The strings given to run_with_ratios in
// main must match the full result, so a rename has to be made in both places.
BENCHMARK(ours)->Name("patience_diff_unified/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(peer)->Name("patience_diff_unified/peer")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    plinth_extended::init();
    // libgit2 must be initialised before its other functions are called; the shutdown at the end
    // pairs with this call.
    git_libgit2_init();
    write_files();
    int status =
        bench::run_with_ratios(argc, argv,
                               {{"patience_diff_unified", "patience_diff_unified/ours/real_time",
                                 "patience_diff_unified/peer/real_time"}});
    remove_files();
    git_libgit2_shutdown();
    return status;
}
