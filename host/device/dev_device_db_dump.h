#pragma once
// A stable text dump of a device's database (and, when given, of the family's transceiver
// interface tables), for golden tests and for people. Everything is listed in the database's own
// order: element descriptors in the device's order, blocks and routing elements by gid, pads by
// index. The first lines name the device and count what follows.

#include <string>

class DEV_DEVICE;
class HINF_DEVICE_DATA;

std::string dev_dump_device_db(const DEV_DEVICE& device, const HINF_DEVICE_DATA* device_data);
