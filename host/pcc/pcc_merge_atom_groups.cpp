#include "host/pcc/pcc_merge_atom_groups.h"

#include "host/fpp/fpp_device.h"

FPP_RESOURCE* PCC_MERGE_ATOM_GROUPS::create_resource_for_merging(bool flag, FPP_SYMBOL name) { return FPP_RESOURCE::create_merge(name, flag); }
