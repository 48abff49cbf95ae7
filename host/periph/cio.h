#pragma once
// The I/O module's standard changer: gives a pad another I/O standard and legalises the pad's
// settings for it. The stand-in accepts every standard; it writes the pad's I/O-standard
// parameter and records each change.

#include <string>
#include <vector>

class CDB_ATOM_NODE;
class CUT_MSGR;

class CIO_IO_STANDARD_CHANGER {
 public:
  // Writes the standard into the pad's enumerated parameter 15 and records
  // "<pad> <old> -> <new> reason <reason>" (old "unset" when the pad had none). False, changing
  // nothing, for a null atom or one that is no I/O pad. `msgr` (may be null) would receive the
  // legalisation's messages; the stand-in has none.
  static bool change_io_standard_and_legalize(CDB_ATOM_NODE* pad, int reason, CUT_MSGR* msgr, int standard);

  static const std::vector<std::string>& change_log();
  static void clear_change_log();
};

// The fitter's default I/O-standard changer, which a periphery module asks to promote a pad's
// I/O standard before placement (none unless the flow gives one).
class CIO_DEFAULT_IO_STD_CHANGER {
 public:
  virtual ~CIO_DEFAULT_IO_STD_CHANGER() = default;
  // Gives the pad atom the standard (as a periphery default); false, changing nothing, for an
  // atom that is no I/O pad.
  virtual bool set_io_standard(CDB_ATOM_NODE* pad, int standard);
};

class CDB_CHIP_DB_ENTRY;
class CMP_FACADE;
class FPP_DESIGN;
class FPP_DEVICE;

// The I/O module's chip-voltage update, which takes the supply voltages that the transceiver
// module wrote into the chip entry. The stand-in checks nothing: it counts the calls and answers
// what a test set (true unless set otherwise).
namespace CIO {
bool update_chip_voltage(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip_db_entry, FPP_DESIGN* design, FPP_DEVICE* device);
int update_chip_voltage_calls();
void set_update_chip_voltage_result(bool result);
void reset_update_chip_voltage();
}  // namespace CIO

// The external-memory-interface module's query: whether the I/O columns on the left and the right
// of the transceivers need the transceivers' auxiliary blocks. The stand-in answers what a test
// set (both false, and answerable, unless set otherwise); an unanswerable query is false.
namespace EMIF {
bool do_io_columns_require_hssi_aux(FPP_DESIGN* design, FPP_DEVICE* device, bool* left_col_needs_hssi_aux, bool* right_col_needs_hssi_aux);
void set_io_columns_require_hssi_aux(bool answerable, bool left, bool right);
int io_column_queries();
}  // namespace EMIF
