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

// The channel symbols of a family that the explanations of failed links between channels read.
struct HSSI_CHANNEL_LINK_SYMBOLS {
  FPP_SYMBOL tx_channel_cluster, rx_channel_cluster;
  FPP_SYMBOL tx_duplex_out, rx_duplex_out, tx_duplex_in, rx_duplex_in, cp_bonding_in;
};

// Whether the link leaves a channel cluster by that channel's duplex output.
bool hssi_is_duplex_link_source(const HSSI_CHANNEL_LINK_SYMBOLS& symbols, const FPP_CELL* src, FPP_SYMBOL src_port);

// A failed link from a duplex output (`src`, see hssi_is_duplex_link_source) into the other half
// of the duplex channel, `dst`: for a failure of the link itself (codes 6 and 7) the duplex route
// error naming both ends by their texts, with the link's sub-message and each channel's line
// (`add_channel_line`); codes 1 and 9 go to `unexpected`; null otherwise. A destination that is no
// channel, or a port other than a duplex input, is an internal error.
MSG_POST* hssi_explain_duplex_link_failure(const HSSI_CHANNEL_LINK_SYMBOLS& symbols, const FPP_FAILED_CONSTRAINT& failure, FPP_CELL* src,
                                           FPP_CELL* dst, const std::string& src_text, const std::string& dst_text,
                                           const std::function<void(MSG_POST*, FPP_CELL*)>& add_channel_line,
                                           const std::function<void(const char*)>& unexpected);

// A failed control-plane bonding link between channel clusters: the bonding route error naming
// the channel (one text when the link returns to its source) with the link's sub-message and each
// channel's line. Ends that are no channels, or a destination port other than the bonding input,
// are internal errors.
MSG_POST* hssi_explain_cp_bonding_link_failure(const HSSI_CHANNEL_LINK_SYMBOLS& symbols, const FPP_FAILED_CONSTRAINT& failure, FPP_CELL* src,
                                               FPP_CELL* dst, const std::string& src_text, const std::string& dst_text,
                                               const std::function<void(MSG_POST*, FPP_CELL*)>& add_channel_line);

// A failed link from a reference-clock divider (`src_refclk`, the cluster holding it) into a PLL's
// reference-clock mux (`dst_pll`, the PLL's cluster): for codes 1, 6 and 7 the reference-clock
// route error naming both ends, with the link's sub-message, the divider's line
// (`add_channel_line`) and the PLL's (`add_pll_line`); code 8 (only restricted routing leads there)
// suppresses the placer's own text; code 9 goes to `unexpected`; null otherwise.
MSG_POST* hssi_explain_refclk_link_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_CELL* src_refclk, FPP_CELL* dst_pll, const std::string& src_text,
                                           const std::string& dst_text, const std::function<void(MSG_POST*, FPP_CELL*)>& add_channel_line,
                                           const std::function<void(MSG_POST*, FPP_CELL*)>& add_pll_line,
                                           const std::function<void(const char*)>& unexpected, FPP_MSG_OVERRIDE& msg_override);

// Every TX CGB location that holds two or more cells, one of them a master (the first that
// `is_master` accepts): each other cell inside a TX channel cluster takes the master's clock
// selection over `inputs` (hssi_align_cgb_with_master), so that its atom merges into the master's.
void hssi_align_cgbs_with_masters(FPP_DEVICE* device, FPP_SYMBOL cgb_type, FPP_SYMBOL tx_channel_cluster, AMM_ATOM_MOD_UTILITY* amu,
                                  const std::vector<DB_INPUT_PORT_TYPE>& inputs, const std::function<bool(FPP_CELL*)>& is_master);

// Merges the atoms that share a location, type by type in order; the FXMM interface type's atoms
// merge with their inputs united.
void hssi_merge_atoms_of_types(PCC_MODULE* module, const PCC_MERGE_LEGALITY& checker, PCC_MERGE_LOG* log, const std::vector<FPP_SYMBOL>& types,
                               FPP_SYMBOL fxmm_type);
