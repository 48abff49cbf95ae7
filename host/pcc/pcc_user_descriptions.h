#pragma once
// User descriptions of placement symbols, kept by the translator: what placement messages show a
// user in place of a symbol's name ("HSSI reference clock network", "general-purpose I/O").

#include <string>

#include "host/fpp/fpp_symbol.h"

// Registers the description of a symbol (a later registration replaces an earlier one; an empty
// text withdraws it).
void pcc_register_user_description(FPP_SYMBOL symbol, const std::string& text);
// A registered description wins; an element's symbol is otherwise described by the current
// device's user string of the element, else the database's user name of the element; a cluster
// type of the transceiver interface data by that type's user name; a voltage ("1_0V") by its user
// string ("1.0V"). False when the symbol has no description.
bool pcc_user_description(FPP_SYMBOL symbol, std::string* text);

// The symbol's description, else its name.
std::string pcc_user_text(FPP_SYMBOL symbol);
