// Merge groups of the periphery module layer: atoms that may share one placer location. The
// device side only needs the resource through which a location offers merging.
#pragma once

#include "host/fpp/fpp_symbol.h"

class FPP_RESOURCE;

class PCC_MERGE_ATOM_GROUPS {
 public:
  // A merge resource named by the symbol, to be added to a location that cells of a merge group
  // may share. The flag is recorded with the resource.
  static FPP_RESOURCE* create_resource_for_merging(bool flag, FPP_SYMBOL name);
};
