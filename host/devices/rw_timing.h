#pragma once
// Speed grades and operating conditions of the stand-in's parts, one table keyed by part: the RW
// parts carry the speed grades that the transmit-deskew delay map knows, with the slow and fast
// corners they are analysed at. Parts the table does not list keep their record's speed grade and
// the database's default corners.

#include "host/device/dev_operating_conditions.h"
#include "host/device/hinf_device_data.h"
#include "host/devices/part_table.h"

struct PART_TIMING {
  DEV_SPEED_GRADE_ENUM speed_grade;
  DEV_TIMING_MODEL_ENUM slow_corner;
  DEV_TIMING_MODEL_ENUM fast_corner;
};

// The part's entry of the table, or null when it lists none.
const PART_TIMING* find_part_timing(const PART_RECORD& part);
// Registers the part's speed grade and corners with the part manager and the operating
// conditions (nothing for a part the table does not list).
void register_part_timing(const PART_RECORD& part);

// The RW tables that the transmit-deskew operation reads: the transmit PCS bonding chain's port
// record (7568 down into the lower channel's 6554, 7569 up into the upper channel's 6553) and the
// input selects: the TX CGB's clock input by parameter 8951 (6801, 6799, 9605, 6813 by 0 to 3),
// the master CGB's by 8679 (9633 by 0) and the reference-clock divider's input by 8748, 7815 and
// 7816 (9632 by 0), the divider being the atom that drives a PLL's reference clock.
void rw_fill_timing_tables(HINF_DEVICE_DATA* data);
