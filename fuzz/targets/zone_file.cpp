// The zone file reader: any bytes either read into a zone whose transitions chain end to
// start and end at infinity, whose likely transitions are among them, and whose file
// information is that of the bytes read; or fail with one of the reader's documented
// failures, an invalid format carrying the file name and one of its three reasons.
#include <limits>
#include <string>

#include "base/plinth/lib/time/zone.hpp"
#include "base/sexp/core/exception.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

namespace {

namespace Zone = plinth::Zone;

bool zone_file_invalid_format_reason(const std::string& reason) {
    const std::string missing =
        std::string("missing ") + '\0' + " terminating character in input_abbreviations";
    const std::string version_prefix = "version (";
    const std::string version_suffix = ") is invalid";
    const bool version = reason.size() == version_prefix.size() + 1 + version_suffix.size() &&
                         reason.starts_with(version_prefix) && reason.ends_with(version_suffix);
    return reason == "magic characters TZif not present" || reason == missing || version;
}

void zone_file_check(const Zone::data& z, std::string_view bytes) {
    fuzz::require(z.name == "Fuzz/Zone", "the zone has the name asked for");
    fuzz::require(z.file_info.has_value() && z.file_info->digest.size() == 16 &&
                      z.file_info->size == static_cast<int64_t>(bytes.size()),
                  "the file information is that of the bytes read");
    const auto& tr = z.transitions;
    for (std::size_t i = 0; i < tr.size(); ++i) {
        const double next =
            i + 1 < tr.size() ? tr[i + 1].start_time : std::numeric_limits<double>::infinity();
        fuzz::require(tr[i].end_time == next, "transitions chain end to start");
    }
    fuzz::require(z.likely_transitions.size() <= 3, "at most three likely transitions");
    for (const Zone::Transition::t& l : z.likely_transitions) {
        bool known = false;
        for (const Zone::Transition::t& t : tr) {
            known = known || t == l;
        }
        fuzz::require(known, "a likely transition is a transition");
    }
    fuzz::require(bytes.size() >= 44 + 6 + 1, "a zone needs a header, a type and its name");
}

}  // namespace

CHOMPLET_FUZZ_TARGET(zone_file) {
    fuzz::Procfs_reads::fresh_root();
    fuzz::Procfs_reads::put("zone.tzif", input);
    const std::string path = (fuzz::Procfs_reads::root() / "zone.tzif").string();
    try {
        const Zone::t z = Zone::input_tz_file("Fuzz/Zone", path);
        zone_file_check(*z, input);
    } catch (const Zone::Invalid_file_format& e) {
        const std::string prefix = path + " - ";
        fuzz::require(e.message().starts_with(prefix) &&
                          zone_file_invalid_format_reason(e.message().substr(prefix.size())),
                      "an invalid format names the file and its reason");
    } catch (const parenlib::End_of_file&) {
    } catch (const parenlib::Not_found&) {
    } catch (const parenlib::Invalid_argument& e) {
        fuzz::require(e.message() == "index out of bounds", "a bad index is out of bounds");
    } catch (const parenlib::Assert_failure&) {
        // A version-2 file whose second header says version 1.
    }
}
