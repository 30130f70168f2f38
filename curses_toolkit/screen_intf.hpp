#pragma once

// What a screen back end offers the driver. A back end is a type whose static operations act
// on the one screen it holds per process.

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "concurrency/kernel/core/tail.hpp"
#include "curses_toolkit/drawing_context.hpp"
#include "curses_toolkit/key.hpp"

namespace tolvar_curses::Screen_intf {

// Receives one notice per terminal resize.
using Resize_tail = nimbic::Tail::t<plinth::unit>;

template <typename B>
concept S = requires(const Resize_tail& resizes, const Adds_style& style, std::string_view text,
                     std::optional<std::pair<int64_t, int64_t>> cursor,
                     const Click_handler& on_click) {
    { B::start(resizes) } -> std::same_as<void>;
    { B::stop() } -> std::same_as<void>;
    { B::adds(style, int64_t{}, int64_t{}, text) } -> std::same_as<void>;
    { B::refresh(bool{}, cursor) } -> std::same_as<void>;
    { B::clear() } -> std::same_as<void>;
    { B::poll_key(on_click) } -> std::same_as<std::optional<Key::t>>;
    { B::size() } -> std::same_as<std::pair<int64_t, int64_t>>;
    { B::show_small_cursor() } -> std::same_as<void>;
    { B::show_block_cursor() } -> std::same_as<void>;
    { B::hide_cursor() } -> std::same_as<void>;
    { B::set_mouse_clicks(bool{}) } -> std::same_as<void>;
    { B::mouse_clicks_enabled() } -> std::same_as<bool>;
    { B::deferred_drawing } -> std::convertible_to<bool>;
    { B::get_current_buffer() } -> std::same_as<std::string>;
};

}  // namespace tolvar_curses::Screen_intf
