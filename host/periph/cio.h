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
