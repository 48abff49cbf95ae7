#pragma once
// The RW transceiver interface tables that the post-placement features read: the selector
// parameter and values of the input-port rotation groups (a group names at most one selector, in
// its select_parameter; 0: none).

#include "host/device/hinf_device_data.h"

// Gives the rotation groups that rw_fill_device_data made their selectors: the TX CGB's clock
// inputs by parameter 8951 (6801, 6799, 9605, 6813 by 0 to 3, the values of the input-select
// table), the CDR PLL's reference-clock inputs by 8612 (3156 by 1, the RX buffer's loop-back 8471
// by 2) and the master CGB's clock input by 8679 (9633 by 0); and gives the CMU fractional PLL's
// output-rotation group the parameters that name an output.
void rw_fill_post_placement_tables(HINF_DEVICE_DATA* data);
