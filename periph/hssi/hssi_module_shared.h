// Bodies that the TERMOLAV and KOLVANEV modules share where the two families follow one rule with
// their own symbols: the user's text of a requirement, the explanation of a failed requirement,
// and the merging of atoms after placement (the CGB alignment to its master, then the merges).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/device/dev_device.h"
#include "host/fpp/fpp_symbol.h"
#include "periph/hssi/hssi_module_base.h"

class AMM_ATOM_MOD_UTILITY;
class FPP_CELL;
class FPP_DEVICE;
class PCC_MERGE_LEGALITY;
class PCC_MERGE_LOG;

// A requirement's name as the user reads it: the dedicated reference-clock requirement by what it
// asks for, a supply by its user string; false for any other name.
bool hssi_user_requirement_text(const HSSI_SUPPLY_REQUIREMENTS& supplies, FPP_SYMBOL dedicated_refclk, FPP_SYMBOL name, std::string* text);

// The family's requirement rules for hssi_explain_resource_failure: the merge groups of its merge
// legality over its mergeable elements, its merge and FXMM interface group names and supplies.
void hssi_explain_family_resource_failure(PCC_MODULE* module, const PCC_MERGE_LEGALITY& checker, const std::vector<DEV_ELEMENT_ENUM>& merge_elements,
                                          FPP_SYMBOL merge_group, FPP_SYMBOL fxmm_interface_group, HSSI_SUPPLY_REQUIREMENTS supplies,
                                          const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override,
                                          const std::function<MSG_POST*()>& family_message);

// Every TX CGB location that holds two or more cells, one of them a master (the first that
// `is_master` accepts): each other cell inside a TX channel cluster takes the master's clock
// selection over `inputs` (hssi_align_cgb_with_master), so that its atom merges into the master's.
void hssi_align_cgbs_with_masters(FPP_DEVICE* device, FPP_SYMBOL cgb_type, FPP_SYMBOL tx_channel_cluster, AMM_ATOM_MOD_UTILITY* amu,
                                  const std::vector<DB_INPUT_PORT_TYPE>& inputs, const std::function<bool(FPP_CELL*)>& is_master);

// Merges the atoms that share a location, type by type in order; the FXMM interface type's atoms
// merge with their inputs united.
void hssi_merge_atoms_of_types(PCC_MODULE* module, const PCC_MERGE_LEGALITY& checker, PCC_MERGE_LOG* log, const std::vector<FPP_SYMBOL>& types,
                               FPP_SYMBOL fxmm_type);
