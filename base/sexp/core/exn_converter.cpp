#include "base/sexp/core/exn_converter.hpp"

// How it works: each table is an immutable snapshot (the map and the counter of the next id)
// held by an atomic shared pointer. A change copies the snapshot, edits the copy and installs
// it with compare-and-swap, starting again if another change came first. Ids count down from
// 2^63-1, and the maps are ordered by increasing id, so the newest registration comes first.
// An exception whose registration names the exceptions it holds is rendered over an explicit
// stack: those it holds first, depth first, each kept in a table of the thread's current
// rendering, where the converters' own calls for them find them.

#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include <string.h>

#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"

namespace parenlib::Conv {

namespace {

constexpr int64_t first_id = INT64_MAX;

// A converter, with the exceptions it renders inside its own rendering when it names them.
struct registration {
    exn_converter f;
    exn_held held;
};

struct fast_table {
    // Per dynamic type, its registrations by id (newest first).
    std::map<std::type_index, std::map<int64_t, registration>> by_type;
    // Per declaration name, how many registrations it holds.
    std::map<std::string, int64_t, std::less<>> count_by_declaration;
    int64_t next_id = first_id;
};

struct slow_table {
    std::map<int64_t, exn_converter_opt> by_id;
    int64_t next_id = first_id;
};

// Never destroyed: threads that outlive `main` (signal delivery, finalisers) render what
// their functions raise until the process ends.
template <typename T>
std::atomic<std::shared_ptr<const T>>& cell() {
    static auto* c = new std::atomic<std::shared_ptr<const T>>(std::make_shared<const T>());
    return *c;
}

std::atomic<int64_t> max_exn_tags{20};

// Applies `edit` to a copy of the current snapshot and installs it, retrying on a race.
// `edit` returns false to leave the table unchanged.
template <typename T, typename Edit>
void update(Edit edit) {
    auto& c = cell<T>();
    std::shared_ptr<const T> current = c.load();
    while (true) {
        auto next = std::make_shared<T>(*current);
        if (!edit(*next)) {
            return;
        }
        std::shared_ptr<const T> installed = std::move(next);
        if (c.compare_exchange_weak(current, installed)) {
            return;
        }
    }
}

// The registration that renders `e`, or null.
const registration* lookup(const fast_table& t, const std::exception& e) {
    auto it = t.by_type.find(std::type_index(typeid(e)));
    if (it == t.by_type.end() || it->second.empty()) {
        return nullptr;
    }
    return &it->second.begin()->second;
}

// The held exceptions rendered ahead of the exceptions holding them, by the rendering this
// thread runs; null when none runs. Each keeps its exception alive: the address names it.
struct rendered {
    std::exception_ptr holder;
    std::optional<Sexp::t> sexp;
    std::exception_ptr failure;
};
using rendered_table = std::unordered_map<const std::exception*, rendered>;
thread_local rendered_table* ahead = nullptr;

// The exception `p` holds, or null when it holds none or one that is not a std::exception.
const std::exception* held_object(const std::exception_ptr& p) {
    if (p == nullptr) {
        return nullptr;
    }
    try {
        std::rethrow_exception(p);
    } catch (const std::exception& x) {
        // Lives as long as `p`.
        return &x;
    } catch (...) {
        // Nothing is registered for it.
        return nullptr;
    }
}

// Renders `root`, whose registration `r` names what it holds, and what it holds first,
// innermost first, so that every converter finds the renderings it asks for ready.
Sexp::t render_holding(const fast_table& t, const std::exception& root, const registration& r) {
    rendered_table own;
    const bool outermost = ahead == nullptr;
    if (outermost) {
        ahead = &own;
    }
    struct restore {
        bool outermost;
        ~restore() {
            if (outermost) {
                ahead = nullptr;
            }
        }
    } restore_ahead{outermost};
    struct frame {
        std::exception_ptr holder;  // null for the root, which the caller holds
        const std::exception* x;
        const registration* r;
        std::vector<std::exception_ptr> held;
        std::size_t next = 0;
    };
    std::vector<frame> frames;
    frames.push_back({nullptr, &root, &r, r.held(root)});
    while (true) {
        frame& f = frames.back();
        if (f.next < f.held.size()) {
            const std::exception_ptr& p = f.held[f.next++];
            const std::exception* x = held_object(p);
            if (x == nullptr || ahead->contains(x)) {
                continue;
            }
            const registration* xr = lookup(t, *x);
            if (xr == nullptr || !xr->held) {
                continue;  // its converter renders it when asked, holding nothing to render
            }
            std::exception_ptr holder = p;
            std::vector<std::exception_ptr> held = xr->held(*x);
            frames.push_back({std::move(holder), x, xr, std::move(held)});
            continue;
        }
        if (frames.size() == 1) {
            return f.r->f(*f.x);
        }
        rendered out{f.holder, std::nullopt, nullptr};
        try {
            out.sexp = f.r->f(*f.x);
        } catch (...) {
            // Raised again to the converter that asks for this rendering, as it was before.
            out.failure = std::current_exception();
        }
        const std::exception* x = f.x;
        frames.pop_back();
        ahead->insert_or_assign(x, std::move(out));
    }
}

std::optional<Sexp::t> find_auto(const std::exception& e) {
    if (ahead != nullptr) {
        if (auto found = ahead->find(&e); found != ahead->end()) {
            if (found->second.failure != nullptr) {
                std::rethrow_exception(found->second.failure);
            }
            return found->second.sexp;
        }
    }
    std::shared_ptr<const fast_table> t = cell<fast_table>().load();
    const registration* r = lookup(*t, e);
    if (r == nullptr) {
        return std::nullopt;
    }
    if (r->held) {
        return render_holding(*t, e, *r);
    }
    return r->f(e);
}

std::optional<Sexp::t> find_slow(const std::exception& e) {
    std::shared_ptr<const slow_table> t = cell<slow_table>().load();
    for (const auto& [id, f] : t->by_id) {
        if (auto s = f(e)) {
            return s;
        }
    }
    return std::nullopt;
}

}  // namespace

void Exn_converter::set_max_exn_tags(int64_t n) {
    if (n < 1) {
        throw Failure("Parenlib.Conv.Exn_converter.set_max_exn_tags: n < 1");
    }
    max_exn_tags.store(n);
}

int64_t Exn_converter::get_max_exn_tags() {
    return max_exn_tags.load();
}

namespace {
void add(std::type_index type, std::string_view declaration, registration r) {
    const int64_t limit = max_exn_tags.load();
    int64_t refused_at = 0;
    update<fast_table>([&](fast_table& t) {
        auto count = t.count_by_declaration.find(declaration);
        int64_t n = count == t.count_by_declaration.end() ? 0 : count->second;
        if (n >= limit) {
            refused_at = n;
            return false;
        }
        refused_at = 0;
        t.count_by_declaration.insert_or_assign(std::string(declaration), n + 1);
        t.by_type[type].emplace(t.next_id, r);
        t.next_id -= 1;
        return true;
    });
    if (refused_at > 0) {
        throw Failure(format(
            "Parenlib.Conv.Exn_converter.add_auto: %s already has %d registrations (max_exn_tags)",
            declaration, refused_at));
    }
}
}  // namespace

void Exn_converter::add_auto(std::type_index type, std::string_view declaration, exn_converter f) {
    add(type, declaration, {std::move(f), nullptr});
}

void Exn_converter::add_auto(std::type_index type, exn_converter f, exn_held held) {
    add(type, exn_type_name(type), {std::move(f), std::move(held)});
}

void Exn_converter::add_auto(std::type_index type, std::string_view declaration, exn_converter f,
                             exn_held held) {
    add(type, declaration, {std::move(f), std::move(held)});
}

void Exn_converter::add_auto(std::type_index type, exn_converter f) {
    add_auto(type, exn_type_name(type), std::move(f));
}

void Exn_converter::add_auto(const std::exception& template_exn, std::string_view declaration,
                             exn_converter f) {
    add_auto(std::type_index(typeid(template_exn)), declaration, std::move(f));
}

void Exn_converter::add_auto(const std::exception& template_exn, exn_converter f) {
    add_auto(template_exn, exn_type_name(template_exn), std::move(f));
}

int64_t Exn_converter::add_slow(exn_converter_opt f) {
    int64_t handle = 0;
    update<slow_table>([&](slow_table& t) {
        handle = t.next_id;
        t.by_id.emplace(t.next_id, f);
        t.next_id -= 1;
        return true;
    });
    return handle;
}

void Exn_converter::del_slow(int64_t handle) {
    update<slow_table>([&](slow_table& t) { return t.by_id.erase(handle) > 0; });
}

std::optional<Sexp::t> sexp_of_exn_opt(const std::exception& e) {
    if (auto s = find_auto(e)) {
        return s;
    }
    return find_slow(e);
}

Sexp::t sexp_of_exn(const std::exception& e) {
    if (auto s = sexp_of_exn_opt(e)) {
        return *std::move(s);
    }
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return Sexp::list({Sexp::atom("Out of memory")});
    }
    if (const auto* x = dynamic_cast<const Exception*>(&e)) {
        return Sexp::list({Sexp::atom(x->generic_text())});
    }
    return Sexp::list({Sexp::atom(exn_type_name(e) + "(" + generic_arg(e.what()) + ")")});
}

Sexp::t sexp_of_exn(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return sexp_of_exn(x);
    } catch (...) {
        // Not a std::exception: nothing to render it from.
        return Sexp::list({Sexp::atom("unknown")});
    }
}

void register_standard_exceptions() {
    using Sexp::atom;
    using Sexp::list;
    auto position = [](const char* name) {
        return [name](const Position_exception& e) {
            return list({atom(name), atom(e.file()), atom(format("%d", e.line())),
                         atom(format("%d", e.column()))});
        };
    };
    auto text = [](const char* name) {
        return [name](const Text_exception& e) { return list({atom(name), atom(e.message())}); };
    };
    auto constant = [](const char* name) {
        return [name](const Exception&) { return atom(name); };
    };
    Exn_converter::add_auto<Assert_failure>(position("Assert_failure"));
    Exn_converter::add_auto<Division_by_zero>(constant("Division_by_zero"));
    Exn_converter::add_auto<Exit>(constant("Exit"));
    Exn_converter::add_auto<End_of_file>(constant("End_of_file"));
    Exn_converter::add_auto<Failure>(text("Failure"));
    Exn_converter::add_auto<Not_found>(constant("Not_found"));
    Exn_converter::add_auto<Invalid_argument>(text("Invalid_argument"));
    Exn_converter::add_auto<Match_failure>(position("Match_failure"));
    Exn_converter::add_auto<Sys_error>(text("Sys_error"));
    Exn_converter::add_auto<Sys_blocked_io>(constant("Sys_blocked_io"));
    Exn_converter::add_auto<Arg::Help>(text("Arg.Help"));
    Exn_converter::add_auto<Arg::Bad>(text("Arg.Bad"));
    Exn_converter::add_auto<Lazy::Undefined>(constant("Lazy.Undefined"));
    Exn_converter::add_auto<Parsing::Parse_error>(constant("Parsing.Parse_error"));
    Exn_converter::add_auto<Queue::Empty>(constant("Queue.Empty"));
    Exn_converter::add_auto<Scanf::Scan_failure>(text("Scanf.Scan_failure"));
    Exn_converter::add_auto<Stack::Empty>(constant("Stack.Empty"));
    Exn_converter::add_auto<Stream::Failure>(constant("Stream.Failure"));
    Exn_converter::add_auto<Stream::Error>(text("Stream.Error"));
    Exn_converter::add_auto<Sys::Break>(constant("Sys.Break"));
    Exn_converter::add_auto<Unix::Unix_error>([](const Unix::Unix_error& e) {
        char buffer[256];
        const char* message = strerror_r(e.error(), buffer, sizeof buffer);
        return list(
            {atom("Unix.Unix_error"), atom(message), atom(e.function()), atom(e.argument())});
    });
    Exn_converter::add_auto<Conv_error::No_variant_match>(
        [](const Conv_error::No_variant_match& e) {
            return list({atom("Conv_error.No_variant_match"), atom(e.text()), e.sexp()});
        });
    Exn_converter::add_auto<Of_sexp_error>(
        [](const Of_sexp_error& e) {
            return list({atom("Parenlib.Conv.Of_sexp_error"), sexp_of_exn(e.inner()), e.sexp()});
        },
        [](const Of_sexp_error& e) { return std::vector{e.inner()}; });
}

}  // namespace parenlib::Conv

namespace parenlib::detail {

std::string exn_to_string(const std::exception_ptr& e) {
    return Sexp::to_string_hum(Conv::sexp_of_exn(e));
}

}  // namespace parenlib::detail
