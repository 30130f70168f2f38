#include "base/sexp/layout/lex_buffer.hpp"

#include "base/sexp/core/channel.hpp"

namespace parenlib::Lex_buffer {

int t::peek_slow(int64_t k) {
    while (!at_end_ && cur_ + k >= static_cast<int64_t>(data_.size())) {
        if (channel_ == nullptr) {
            at_end_ = true;
            break;
        }
        // The lexer never looks behind the current byte, so what lies before it can go.
        data_.erase(0, static_cast<size_t>(cur_));
        cur_ = 0;
        const size_t kept = data_.size();
        data_.resize(kept + static_cast<size_t>(chunk_size_));
        // What has arrived, up to a chunk: a pipe's value is read once its bytes are there.
        const int64_t got = Sexp::Channel::input_some(channel_, data_.data() + kept, chunk_size_);
        data_.resize(kept + static_cast<size_t>(got));
        at_end_ = got == 0;
    }
    if (cur_ + k < static_cast<int64_t>(data_.size())) {
        return static_cast<unsigned char>(data_[static_cast<size_t>(cur_ + k)]);
    }
    return end_of_input;
}

t from_string(std::string_view s) {
    t lb;
    lb.data_ = std::string(s);
    return lb;
}

t from_channel(std::FILE* ic, const channel_options& o) {
    t lb;
    lb.channel_ = ic;
    lb.chunk_size_ = o.chunk_size;
    return lb;
}

}  // namespace parenlib::Lex_buffer
