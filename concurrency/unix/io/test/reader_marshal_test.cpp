/*
 * Sends marshalled blocks through pipes and compares what the reader gives, shown as text, with an
 * expected transcript. Each step of the table builds its own input and returns a deferred
 * transcript. Except for the first step, which goes through a writer, marshal_reader puts the
 * bytes in a pipe behind a four-byte buffer, so that a block is put together over many refills.
 * marshal_results then reads until the end or the first failure.
 */
#include "concurrency/unix/io/reader_marshal.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/io/writer_marshal.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
namespace Marshal = plinth::Bigstring_marshal;
using text = Deferred::t<std::string>;

template <typename T>
std::string block_of(const T& v) {
    return plinth::Bigstring::to_string(Marshal::marshal(v));
}

// A header announcing `data_len` bytes.
std::string marshal_header(uint32_t data_len) {
    // Four fixed bytes, the length with its high byte first and twelve zero bytes make 20 in all.
    // For 50000000, which is 0x02FAF080, the shifts by 24, 16, 8 and 0 append 02, FA, F0 and 80.
    std::string h("\x84\x95\xa6\xbe", 4);
    for (int shift = 24; shift >= 0; shift -= 8) {
        h.push_back(static_cast<char>(data_len >> shift));
    }
    return h + std::string(12, '\0');
}

// A reader of `bytes` (then the end of the input) refilled `buf_len` bytes at a time.
Reader::t marshal_reader(const std::string& bytes, int64_t buf_len = 4) {
    auto [r, w] = Unix::pipe();
    for (size_t done = 0; done < bytes.size();) {
        // One write may take only part of the bytes, hence the loop. Everything goes in before the
        // reader exists, so the input has to fit in what the pipe can hold, or the write would
        // wait with nobody to empty it.
        done += static_cast<size_t>(Unix::write(w, std::string_view(bytes).substr(done)));
    }
    // A pipe reports its end only when no writing end is open; without this close the last read
    // would wait instead of giving Eof.
    Unix::close(w);
    return Reader::create(Fd::create(Fd::Kind::Fifo{}, r, plinth::Info::of_string("pipe")),
                          {.buf_len = buf_len});
}

// The results of `read` until the end of the input, each shown by `show`, joined by "|"; a
// failure ends the list with what was raised, cut after `cut` characters when it is longer.
template <typename A>
text marshal_results(std::function<Deferred::t<Reader::Read_result::t<A>>()> read,
                     std::function<std::string(const A&)> show, size_t cut = 1000) {
    struct loop {
        static text step(std::function<Deferred::t<Reader::Read_result::t<A>>()> read,
                         std::function<std::string(const A&)> show,
                         std::shared_ptr<std::string> out, size_t cut) {
            // The next step starts from the callback of this one, so one read is in progress at a
            // time. A failure, whether raised in the call or later, arrives as an error value and
            // is appended to the results already gathered in the shared string.
            return Deferred::bind(
                Monitor::try_with(read), [read, show, out, cut](const auto& r) -> text {
                    if (!r.is_ok()) {
                        return Deferred::return_(
                            *out + "raised: " + test::describe_exn(r.error_value()).substr(0, cut));
                    }
                    const auto* ok = std::get_if<Reader::Read_result::Ok<A>>(&r.ok_value());
                    if (ok == nullptr) {
                        return Deferred::return_(*out + "Eof");
                    }
                    *out += show(ok->value) + "|";
                    return step(read, show, out, cut);
                });
        }
    };
    return loop::step(std::move(read), std::move(show), std::make_shared<std::string>(), cut);
}

// Long strings are shown by their length, so that a mismatch on 100000 characters stays readable.
std::string shown_marshalled(const std::string& s) {
    return s.size() > 20 ? std::to_string(s.size()) + " bytes" : s;
}

text strings_of(const std::string& input, Reader::read_marshal_options o = {}, size_t cut = 1000) {
    Reader::t r = marshal_reader(input);
    return marshal_results<std::string>([r, o] { return Reader::read_marshal<std::string>(r, o); },
                                        shown_marshalled, cut);
}

std::vector<test::Step> marshal_steps() {
    // This block is 26 bytes long: a header of 20 and 6 of data. Cutting it at 20 therefore leaves
    // a whole header and no data, which reads as Eof, while cutting it at 7 or at 23 fails with 7
    // bytes of header or 3 of data left over.
    const std::string hello = block_of(std::string("hello"));
    // Up to the reader's own S-expression, which names its descriptor.
    const size_t refusal = std::string("(Reader.read_marshal(\"max read length exceeded: ").size();
    // The cuts are the refusal's opening plus the length of the numbers and the closing quote:
    // "4294967315 > 104857600" and its quote take 23 characters, "26 > 25" and its quote take 8.
    // The size compared includes the header, so the largest announced length, 4294967295, is
    // refused as 4294967315.
    return {
        {"values written by a writer are read back in order",
         [] {
             auto [r, w] = Unix::pipe();
             Writer::t writer =
                 Writer::create(Fd::create(Fd::Kind::Fifo{}, w, plinth::Info::of_string("pipe")));
             // The writer is closed straight after the three writes, and all of them must still
             // arrive. The second block is far longer than the reader's 4096-byte buffer, and the
             // empty string shows as nothing between two bars.
             Writer::write_marshal(writer, std::string("hello"));
             Writer::write_marshal(writer, std::string(100000, 'x'));
             Writer::write_marshal(writer, std::string());
             Writer::close(writer);
             Reader::t reader =
                 Reader::create(Fd::create(Fd::Kind::Fifo{}, r, plinth::Info::of_string("pipe")),
                                {.buf_len = 4096});
             return marshal_results<std::string>(
                 [reader] { return Reader::read_marshal<std::string>(reader); }, shown_marshalled);
         },
         "hello|100000 bytes||Eof"},
        {"raw blocks are the header and the data as they came",
         [hello] {
             const std::string seven = block_of(int64_t{7});
             Reader::t r = marshal_reader(hello + seven);
             return marshal_results<std::string>([r] { return Reader::read_marshal_raw(r); },
                                                 [hello, seven](const std::string& s) {
                                                     return s == hello ? std::string("hello block")
                                                            : s == seven ? std::string("7 block")
                                                                         : s;
                                                 });
         },
         "hello block|7 block|Eof"},
        {"other types",
         [] {
             Reader::t r =
                 marshal_reader(block_of(int64_t{-7}) + block_of(std::vector<int64_t>{1, 2}));
             // The values are asked for in the order they were written, each with its own type.
             // Taking the first alternative throws if either read gave an end.
             return Deferred::bind(Reader::read_marshal<int64_t>(r), [r](const auto& n) {
                 return Deferred::map(Reader::read_marshal<std::vector<int64_t>>(r),
                                      [n](const auto& v) {
                                          return std::to_string(std::get<0>(n).value) + " " +
                                                 std::to_string(std::get<0>(v).value.size());
                                      });
             });
         },
         "-7 2"},
        {"an empty input ends", [] { return strings_of(""); }, "Eof"},
        {"a header alone ends", [hello] { return strings_of(hello.substr(0, 20)); }, "Eof"},
        {"part of a header", [hello] { return strings_of(hello.substr(0, 7)); },
         "raised: (\"Reader.read_marshal got EOF with bytes remaining\"7)"},
        {"part of the data", [hello] { return strings_of(hello + hello.substr(0, 23)); },
         "hello|raised: (\"Reader.read_marshal got EOF with bytes remaining\"3)"},
        {"data announced far beyond what comes",
         [] { return strings_of(marshal_header(50000000) + "ab"); },
         "raised: (\"Reader.read_marshal got EOF with bytes remaining\"2)"},
        {"the largest header is refused before its data",
         [] { return strings_of(marshal_header(0xFFFFFFFF), {}, refusal + 23); },
         "raised: (Reader.read_marshal(\"max read length exceeded: 4294967315 > 104857600\""},
        {"a block just over the reader's limit is refused",
         [hello] { return strings_of(hello, {.max_len = 25}, refusal + 8); },
         "raised: (Reader.read_marshal(\"max read length exceeded: 26 > 25\""},
        {"a block at the reader's limit is read",
         [hello] { return strings_of(hello, {.max_len = 26}); }, "hello|Eof"},
        {"an unknown header", [] { return strings_of(std::string(26, '\0')); },
         "raised: (Failure\"Marshal.data_size: bad object\")"},
        {"a block of another type",
         [hello] {
             // The block is whole and well formed, so the failure comes from decoding a string as
             // an integer and not from reading the bytes.
             Reader::t r = marshal_reader(hello);
             return marshal_results<int64_t>([r] { return Reader::read_marshal<int64_t>(r); },
                                             [](int64_t n) { return std::to_string(n); });
         },
         "raised: (Failure\"input_value_from_block: bad object\")"},
    };
}

TEST(Reader_marshal, BlocksRoundTripAndBadOnesFail) {
    test::expect_steps(marshal_steps());
}

}  // namespace
}  // namespace nimbic
