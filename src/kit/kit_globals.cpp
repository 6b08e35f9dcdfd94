/*
 * Keeps one map per animation kind, from element number to the object it owns. The functions below
 * hand out plain pointers into those maps and never pass on ownership.
 */
#include "kit/kit_globals.h"

#include <map>
#include <memory>

namespace kit {

namespace {

template <class T>
using Table = std::map<int, std::unique_ptr<T>>;

Table<ValueTween> g_value_tweens;
Table<RangeTween> g_range_tweens;
Table<RippleEffect> g_ripples;
Table<LoadingSpinner> g_spinners;

template <class T>
void make(Table<T>& table, std::initializer_list<int> numbers) {
    for (int n : numbers) table[n] = std::make_unique<T>();
}

template <class T>
T* lookup(Table<T>& table, int number) {
    auto it = table.find(number);
    // A number never made gives null here, where operator[] would have inserted an empty entry.
    return it == table.end() ? nullptr : it->second.get();
}

}  // namespace

void init_kit_globals() {
    // Clearing first means a second call rebuilds every object, so pointers fetched before that
    // call no longer point at live objects.
    release_kit_globals();
    make(g_value_tweens, {1, 2, 20, 101, 102, 103, 104, 201, 202});
    make(g_range_tweens, {1, 20, 202});
    make(g_ripples, {1, 2, 3, 4, 5});
    make(g_spinners, {1, 2, 3});
}

void release_kit_globals() {
    g_spinners.clear();
    g_ripples.clear();
    g_range_tweens.clear();
    g_value_tweens.clear();
}

ValueTween* value_tween(int number) { return lookup(g_value_tweens, number); }
RangeTween* range_tween(int number) { return lookup(g_range_tweens, number); }
RippleEffect* ripple_effect(int number) { return lookup(g_ripples, number); }
LoadingSpinner* loading_spinner(int number) { return lookup(g_spinners, number); }

}  // namespace kit
