// A kind's table of numbered properties, made from the kind's own methods:
//
//   constexpr Property kLabelProperties[] = {
//       text<&Label::text, &Label::set_text>(8),
//       number<&Label::colour, &Label::set_colour>(13),
//   };
//   Label::Label() : Control(Kind::Label, kLabelProperties) {}
//
// A number is written through the setter's own type (a flag is true for
// any value but 0) and read back as the getter's value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/control.h"

namespace kit::detail {

template <class Method>
struct method_traits;
template <class Object, class Result>
struct method_traits<Result (Object::*)() const> {
    using object = Object;
};
template <class Object, class Argument>
struct method_traits<void (Object::*)(Argument)> {
    using object = Object;
    using argument = Argument;
};

template <auto Get, auto Set>
constexpr Property number(int number) {
    using Reader = typename method_traits<decltype(Get)>::object;
    using Writer = typename method_traits<decltype(Set)>::object;
    using Value = typename method_traits<decltype(Set)>::argument;
    Property p;
    p.number = number;
    p.get = [](const Control& c) -> std::int64_t {
        return static_cast<std::int64_t>((static_cast<const Reader&>(c).*Get)());
    };
    p.set = [](Control& c, std::int64_t value) { (static_cast<Writer&>(c).*Set)(static_cast<Value>(value)); };
    return p;
}

template <auto Get, auto Set>
constexpr Property text(int number) {
    using Reader = typename method_traits<decltype(Get)>::object;
    using Writer = typename method_traits<decltype(Set)>::object;
    Property p;
    p.number = number;
    p.get_text = [](const Control& c) -> std::string { return (static_cast<const Reader&>(c).*Get)(); };
    p.set_text = [](Control& c, std::string_view value) { (static_cast<Writer&>(c).*Set)(value); };
    return p;
}

}  // namespace kit::detail
