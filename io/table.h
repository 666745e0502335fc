// The member type of the tables of routines through which a layer reaches
// another (the window driver's table, the file layer's system calls).
#pragma once

#include <type_traits>

// One routine of a table, which every table must give: the type has no
// default, so a table written with designated initializers that leaves an
// entry out does not compile, whatever the compiler and its warnings. It is
// called as the routine itself (table->open(...)) and set from anything that
// converts to the routine's pointer (a routine's address, a lambda without
// captures).
template <class F>
struct TableEntry {
    F* call;
    template <class G, std::enable_if_t<std::is_convertible_v<G, F*>, int> = 0>
    constexpr TableEntry(G routine) : call(routine) {}  // NOLINT: a table is written with the routines' addresses
    constexpr operator F*() const { return call; }
};
