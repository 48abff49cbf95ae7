// The reconfiguration log of the logging database: one record per channel atom and one per FXMM
// interface atom of every controller found, so that later tools can tell which channels belong to
// which controller under which logical interface number.
#pragma once

#include <string>
#include <vector>

#include "host/base/mem.h"

class HSSI_RECONFIG_CONTROLLER_GROUP;
class LOGDB_DATABASE;

class HSSI_LOGDB_RECONFIG_LOG {
 public:
  // Opens the logging database (a debug line when it cannot be opened).
  HSSI_LOGDB_RECONFIG_LOG();
  virtual ~HSSI_LOGDB_RECONFIG_LOG() = default;
  MEM_TRACKED_CLASS_OPERATORS

  // Writes the records of every controller group; true when every record could be made (also
  // when the database is not open: then nothing is written).
  virtual bool write(const std::vector<HSSI_RECONFIG_CONTROLLER_GROUP*>* controller_group_vec);

  // The unit of the controller's level of the RAM atom's hierarchy (the last level, walking up,
  // whose name before its unit mentions "reconfig"), else the short path of the RAM's parent.
  static void get_controller_unit_name(uint64_t ram_atom_id, std::string* name);
  // The name of the I/O pad of a channel buffer atom ("" for other atoms); a buffer whose data pin
  // does not reach a pad through one I/O buffer posts the error and clears `ok`.
  static void find_io_pad_of_channel(std::string* name, uint64_t atom_id, bool* ok);

 private:
  LOGDB_DATABASE* m_database;
};
