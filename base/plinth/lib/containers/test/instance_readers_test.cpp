// The S-expression reader of every map and set form: each reads the same text into the same
// bindings and reports a repeated key with its own comparator.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/map_instances.hpp"
#include "base/plinth/lib/containers/set_instances.hpp"
#include "base/plinth/lib/containers/test/ordered_test_support.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth {
namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using test_support::Int;
using test_support::Int_desc;
using alist = std::vector<std::pair<int64_t, std::string>>;
using ints = std::vector<int64_t>;

// Supplies the data half of each map reader below. The atom's text becomes the datum as it stands,
// so the bindings come out as the strings an alist holds.
std::string read_str(const parenlib::Sexp::t& s) {
    return s.text();
}

// Each form yields a different map or tree type, so the reader is wrapped in a std::function that
// already flattens its result to an alist. That lets one loop check all the forms against the same
// expected values.
struct map_form {
    const char* name;
    std::function<alist(const parenlib::Sexp::t&)> read;
    // Spliced into the expected message straight after the closing quote of the message text, so
    // it must be spelled exactly as printed. With "1" the whole text is ("Map.of_alist_exn:
    // duplicate key"1).
    std::string duplicate_key;  // how the form's comparator shows key 1
};

// Three families, each once as a map and once as a bare tree; the tree entries need
// Tree0::to_alist to flatten. The Poly readers are handed a key reader as well, while the others
// take only the data reader because Int_desc or Int fixes the key.
std::vector<map_form> map_forms() {
    using Plinth_map::Make;
    using Plinth_map::Make_using_comparator;
    using Plinth_map::Poly;
    return {
        {"Poly",
         [](const parenlib::Sexp::t& s) {
             return Plinth_map::to_alist(Poly::t_of_sexp(Int_desc::t_of_sexp, read_str, s));
         },
         "\"\""},
        {"Poly.Tree",
         [](const parenlib::Sexp::t& s) {
             return Plinth_map::Tree0::to_alist(
                 Poly::Tree::t_of_sexp(Int_desc::t_of_sexp, read_str, s));
         },
         "\"\""},
        {"Make",
         [](const parenlib::Sexp::t& s) {
             return Plinth_map::to_alist(Make<Int_desc>::t_of_sexp(read_str, s));
         },
         "1"},
        {"Make.Tree",
         [](const parenlib::Sexp::t& s) {
             return Plinth_map::Tree0::to_alist(Make<Int_desc>::Tree::t_of_sexp(read_str, s));
         },
         "1"},
        {"Make_using_comparator",
         [](const parenlib::Sexp::t& s) {
             return Plinth_map::to_alist(Make_using_comparator<Int>::t_of_sexp(read_str, s));
         },
         "1"},
        {"Make_using_comparator.Tree",
         [](const parenlib::Sexp::t& s) {
             return Plinth_map::Tree0::to_alist(
                 Make_using_comparator<Int>::Tree::t_of_sexp(read_str, s));
         },
         "1"},
    };
}

// The pairs list key 2 before key 1, so the expected alist also shows that reading orders by key.
// The repeated input gives key 1 two different data, "a" and "b", so it is the key alone that must
// cause the rejection.
TEST(InstanceReaders, EveryMapFormReadsAndRejectsARepeatedKey) {
    const auto pairs = list({list({atom("2"), atom("b")}), list({atom("1"), atom("a")})});
    const auto repeated = list({list({atom("1"), atom("a")}), list({atom("1"), atom("b")})});
    for (const map_form& f : map_forms()) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.read(pairs), (alist{{1, "a"}, {2, "b"}}));
        EXPECT_EQ(f.read(list({})), alist{});
        try {
            f.read(repeated);
            // Records the failure without leaving the loop, so the remaining forms are still
            // tried.
            ADD_FAILURE() << "a repeated key was read";
        } catch (const Info::Exn& e) {
            EXPECT_EQ(std::string(e.what()),
                      "(\"Map.of_alist_exn: duplicate key\"" + f.duplicate_key + ")");
        }
    }
}

TEST(InstanceReaders, MapReaderTakesTheDataTypeFromItsReader) {
    auto m = Plinth_map::Poly::t_of_sexp(Int_desc::t_of_sexp, parenlib::Conv::int_of_sexp,
                                         list({list({atom("7"), atom("8")})}));
    // Checked at compile time: no data type is named in the call, so int64_t can only have come
    // from the return type of int_of_sexp.
    static_assert(std::is_same_v<decltype(m), Plinth_map::Poly::map<int64_t, int64_t>>);
    EXPECT_EQ(Plinth_map::find(m, int64_t{7}), int64_t{8});
}

struct set_form {
    const char* name;
    std::function<ints(const parenlib::Sexp::t&)> read;
};

// Laid out like map_forms. Only the Poly entries name the element type and pass an element reader;
// the rest need nothing but the S-expression.
std::vector<set_form> set_forms() {
    using Plinth_set::Make;
    using Plinth_set::Make_using_comparator;
    using Plinth_set::Poly;
    return {
        {"Poly",
         [](const parenlib::Sexp::t& s) {
             return Plinth_set::to_list(Poly::t_of_sexp<int64_t>(Int_desc::t_of_sexp, s));
         }},
        {"Poly.Tree",
         [](const parenlib::Sexp::t& s) {
             return Plinth_set::Tree0::to_list(
                 Poly::Tree::t_of_sexp<int64_t>(Int_desc::t_of_sexp, s));
         }},
        {"Make",
         [](const parenlib::Sexp::t& s) {
             return Plinth_set::to_list(Make<Int_desc>::t_of_sexp(s));
         }},
        {"Make.Tree",
         [](const parenlib::Sexp::t& s) {
             return Plinth_set::Tree0::to_list(Make<Int_desc>::Tree::t_of_sexp(s));
         }},
        {"Make_using_comparator",
         [](const parenlib::Sexp::t& s) {
             return Plinth_set::to_list(Make_using_comparator<Int>::t_of_sexp(s));
         }},
        {"Make_using_comparator.Tree",
         [](const parenlib::Sexp::t& s) {
             return Plinth_set::Tree0::to_list(Make_using_comparator<Int>::Tree::t_of_sexp(s));
         }},
    };
}

// The repeated 3 stands on either side of 1, so a reader that compared only neighbours in the
// input would miss it. The message does not show the element, which is why set_form has no
// counterpart to duplicate_key and one text fits all the forms.
TEST(InstanceReaders, EverySetFormReadsAndRejectsARepeatedElement) {
    for (const set_form& f : set_forms()) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.read(list({atom("3"), atom("1"), atom("2")})), (ints{1, 2, 3}));
        EXPECT_EQ(f.read(list({})), ints{});
        EXPECT_EQ(test::of_sexp_message([&] {
                      f.read(list({atom("3"), atom("1"), atom("3")}));
                  }),
                  "Set.t_of_sexp: duplicate element in set");
    }
}

}  // namespace
}  // namespace plinth
