/*
 * Stores a tree of netlists: a netlist owns its atoms, an atom owns its terms, and a black-box
 * atom may own a child netlist. A connection is held at both ends, in the input term's source and
 * in the output term's fan-out list, and the edit methods keep the two in step. Across a hierarchy
 * boundary an input term is paired with an output term, and traverse mode walks through such
 * pairs. Name and id indexes and revision counters sit on the root netlist. Atoms and terms live
 * in slab pools, so they are destroyed explicitly and their blocks handed back.
 */
#include "host/netlist/cdb.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CDB_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define CDB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Evaluating both arguments as void keeps them used in builds without the sanitizer.
#define CDB_POISON(p, n) ((void)(p), (void)(n))
#define CDB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include "host/assign/hdb.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"

namespace {

// Inline steps of the fan-out iterator report under the atom database header's name.
constexpr const char* k_oterm_source = "cdb_atom_oterm_sys";
constexpr const char* k_netlist_source = "cdb_atom_netlist_sys";
constexpr const char* k_domain = "CDB";

// The do-while form makes the check one statement, so it can stand before an else. The condition's
// own text goes into the report, so rewording a condition changes the message.
#define CDB_CHECK(cond, source)                                                  \
  do {                                                                           \
    if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, k_domain, source, __LINE__); \
  } while (0)

// Ids start at 1 and run on across the netlists of the process; a deleted atom's id is not given
// out again.
CDB_ATOM_ID next_atom_id() {
  static CDB_ATOM_ID next = 1;
  return next++;
}

// Storage of atoms and terms. An atom is 64-byte aligned, and glibc serves each aligned `new` by
// cutting it out of a larger block, which leaves small fragments in its free lists that every
// later allocation then searches; a term would cost its size plus the allocator's header, rounded
// to 16 bytes. Both are instead cut from slabs (16 objects, doubling up to 4096, kept for the
// process), and a deleted object's block is the next one's. Under AddressSanitizer a free block
// stays poisoned, so a use of a deleted atom or term is still caught.
template <class T>
class SLAB_POOL {
 public:
  // Never destroyed, nor its slabs: atoms may outlive the static objects.
  static SLAB_POOL& get() {
    static SLAB_POOL* pool = new SLAB_POOL();
    return *pool;
  }
  // Returns raw memory for one object; the caller constructs into it with placement new. Freed
  // blocks are used before the slab is cut further.
  void* take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    void* block = m_free;
    if (block != nullptr) {
      // Must come before the next line, which reads the link stored inside the block.
      CDB_UNPOISON(block, k_size);
      m_free = m_free->next;
      return block;
    }
    if (m_left == 0) grow();
    block = m_next;
    m_next += k_size;
    --m_left;
    CDB_UNPOISON(block, k_size);
    return block;
  }
  // The object's destructor must have run already, since its first bytes are overwritten with the
  // free-list link. The newest freed block is the first to be reused.
  void give(void* block) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* free = static_cast<FREE*>(block);
    free->next = m_free;
    m_free = free;
    // Poisoning comes last because the link has just been written into the block.
    CDB_POISON(block, k_size);
  }

 private:
  struct FREE {
    FREE* next;
  };
  // A free block holds the link in its own storage, so it must be large enough, and its size must
  // keep the link aligned in each block of the slab.
  static_assert(sizeof(T) >= sizeof(FREE) && sizeof(T) % alignof(FREE) == 0);
  static constexpr std::size_t k_size = sizeof(T);
  static constexpr std::align_val_t k_align{alignof(T)};
  // Called when the current slab is used up, so moving m_next to a new one strands no blocks.
  void grow() {
    m_left = m_slab_atoms;
    m_next = static_cast<unsigned char*>(::operator new(m_left * k_size, k_align));
    m_slabs.push_back(m_next);
    CDB_POISON(m_next, m_left * k_size);
    // Slabs hold 16, 32, 64 and so on; the ninth reaches 4096 objects and the size stays there.
    m_slab_atoms = std::min<std::size_t>(m_slab_atoms * 2, 4096);
  }
  std::mutex m_mutex;
  std::vector<void*> m_slabs;
  unsigned char* m_next = nullptr;
  std::size_t m_left = 0;
  std::size_t m_slab_atoms = 16;
  FREE* m_free = nullptr;
};

// The ordered-input lists of the atom types, numbered from 1 in the order the types were first
// made; an atom holds its list's number. Entries are never removed nor moved.
class ORDERED_LISTS {
 public:
  static ORDERED_LISTS& get() {
    static ORDERED_LISTS* lists = new ORDERED_LISTS();
    return *lists;
  }
  // Returns 0 for a type without ordered inputs, which is why numbering starts at 1. Lists are
  // recognised by address, so the type table must hand out the same vector object each time; types
  // that share a vector share a number.
  uint16_t index_of(CDB_ATOM_TYPE type) {
    const std::vector<DB_INPUT_PORT_TYPE>& list = WYS_INFO::get_ordered_inputs(type);
    if (list.empty()) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint16_t i = 1; i < m_count; ++i)
      if (m_lists[i] == &list) return i;
    // Entry 0 stays unused, leaving room for 1023 lists. The length limit keeps a position
    // distinct from k_no_slot, the mark for a term outside the ordered inputs.
    CDB_CHECK(m_count < k_max && list.size() < CDB_ATOM_ITERM::k_no_slot, k_netlist_source);
    m_lists[m_count] = &list;
    return m_count++;
  }
  const std::vector<DB_INPUT_PORT_TYPE>* list(uint16_t index) const { return m_lists[index]; }

 private:
  static constexpr uint16_t k_max = 1024;
  std::mutex m_mutex;
  const std::vector<DB_INPUT_PORT_TYPE>* m_lists[k_max] = {};
  uint16_t m_count = 1;
};

std::string term_text(const CDB_ATOM_NODE* atom, int port, int index) {
  return atom->get_string_hpath() + ":" + std::to_string(port) + "/" + std::to_string(index);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Terms

CDB_ATOM_OTERM* CDB_ATOM_ITERM::get_source(CDB_TRAVERSE_MODE mode) const {
  CDB_ATOM_OTERM* src = m_source;
  if (mode != CDB_TRAVERSE) return src;
  // Follow hierarchy ports outwards (or inwards) to the driver; a boundary seen twice ends the
  // search, so a cyclic hierarchy cannot hold it.
  std::vector<const CDB_ATOM_OTERM*> seen;
  // The walk goes on only while the boundary's outer input has a source. If that input is open or
  // tied, the boundary output itself is returned, not null. With driver A outside, paired terms p
  // and q, and a gate fed by q, the gate's source is A.
  while (src != nullptr && src->m_hier_iterm != nullptr && src->m_hier_iterm->m_source != nullptr) {
    if (std::find(seen.begin(), seen.end(), src) != seen.end()) break;
    seen.push_back(src);
    src = src->m_hier_iterm->m_source;
  }
  return src;
}

std::string CDB_ATOM_ITERM::get_string_hpath() const { return term_text(m_atom, m_usage, m_literal_index); }

std::string CDB_ATOM_OTERM::get_string_hpath() const { return term_text(m_atom, m_port_type, m_literal_index); }

// The count is kept on the root, so a change in a child netlist is seen tree-wide. One edit may
// raise it more than once, so compare it for equality and do not read it as a number of edits.
void CDB_ATOM_NETLIST::count_connection_change(const CDB_ATOM_NODE* atom) {
  if (atom != nullptr && atom->m_netlist != nullptr) ++atom->m_netlist->m_root->m_connection_revision;
}

void CDB_ATOM_ITERM::set_tie(CDB_ITERM_TIE_ENUM tie) {
  // A term has a source or a tie, not both. remove_fanout clears m_source as well as the list
  // entry.
  if (m_source != nullptr) m_source->remove_fanout(this);
  m_tie = tie;
  CDB_ATOM_NETLIST::count_connection_change(m_atom);
}

// An open term is one with no source and no tie.
void CDB_ATOM_ITERM::disconnect() { set_tie(CDB_ITERM_TIE_NONE); }

// Changes what the term is called, not its slot among the ordered inputs; set_input_term and
// swap_input_term_positions do that.
void CDB_ATOM_ITERM::set_usage(DB_INPUT_PORT_TYPE usage, uint16_t literal_index) {
  m_usage = usage;
  m_literal_index = literal_index;
  CDB_ATOM_NETLIST::count_connection_change(m_atom);
  // The old port's bit may stay set: a set bit only means "look at the terms".
  m_atom->m_iport_bits |= CDB_ATOM_NODE::port_bit(usage);
}

void CDB_ATOM_OTERM::insert_fanout(CDB_ATOM_ITERM* iterm) {
  CDB_CHECK(iterm != nullptr, k_oterm_source);
  // Reconnecting to the same source keeps the term's place in the fan-out and leaves the revision
  // alone.
  if (iterm->m_source == this) return;
  // Without this the term would remain in the old source's list while pointing at the new one.
  if (iterm->m_source != nullptr) iterm->m_source->remove_fanout(iterm);
  iterm->m_tie = CDB_ITERM_TIE_NONE;
  iterm->m_source = this;
  // Appending makes fan-out order the order of connection, which walks and bulk moves then follow.
  m_fanout.push_back(iterm);
  CDB_ATOM_NETLIST::count_connection_change(iterm->m_atom);
}

void CDB_ATOM_OTERM::remove_fanout(CDB_ATOM_ITERM* iterm) {
  // Searches linearly and closes the gap, so the other terms keep their order, at a cost that
  // grows with the fan-out.
  auto it = std::find(m_fanout.begin(), m_fanout.end(), iterm);
  if (it != m_fanout.end()) m_fanout.erase(it);
  if (iterm->m_source == this) iterm->m_source = nullptr;
  CDB_ATOM_NETLIST::count_connection_change(iterm->m_atom);
}

bool cdb_is_connected(const CDB_ATOM_ITERM* iterm, CDB_TRAVERSE_MODE mode) {
  if (iterm == nullptr) return false;
  // A tie counts as connected in either mode, although such a term has no source.
  if (iterm->is_tied()) return true;
  return iterm->get_source(mode) != nullptr;
}

bool CDB_ATOM_OTERM::has_fanout_exactly(std::size_t count, CDB_TRAVERSE_MODE mode) const {
  std::size_t seen = 0;
  for (auto it = begin_iterm_fanout(mode); it != end_iterm_fanout(); ++it) {
    // Stops at the first term too many: asking for exactly 1 on a net with 1000 loads looks at two
    // of them.
    if (++seen > count) return false;
  }
  return seen == count;
}

bool cdb_is_connected(const CDB_ATOM_OTERM* oterm, CDB_TRAVERSE_MODE mode) {
  return oterm != nullptr && oterm->has_fanout(mode);
}

CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* iterm) {
  return iterm != nullptr ? iterm->get_hier_equivalent_oterm() : nullptr;
}

// Pairs are one to one and linked from both sides. A null output just dissolves the input's
// present pair, which is how the delete paths use it.
void cdb_hier_set_equivalent(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) {
  CDB_CHECK(iterm != nullptr, k_oterm_source);
  // The old partners are released first; otherwise one of them would keep pointing at a term that
  // now belongs to another pair.
  if (iterm->m_hier_oterm != nullptr) iterm->m_hier_oterm->m_hier_iterm = nullptr;
  iterm->m_hier_oterm = nullptr;
  if (oterm == nullptr) return;
  if (oterm->m_hier_iterm != nullptr) oterm->m_hier_iterm->m_hier_oterm = nullptr;
  iterm->m_hier_oterm = oterm;
  oterm->m_hier_iterm = iterm;
}

// ---------------------------------------------------------------------------------------------
// Fan-out iterator

CDB_ATOM_FANOUT_ITERATOR::CDB_ATOM_FANOUT_ITERATOR(const CDB_ATOM_OTERM* oterm, CDB_TRAVERSE_MODE mode)
    : m_mode(mode) {
  // A null output leaves no current term, which is the end state.
  if (oterm == nullptr) return;
  m_current.oterm = oterm;
  m_current.it = 0;
  skip_hierarchy_ports();
}

bool CDB_ATOM_FANOUT_ITERATOR::is_end_of_current() const {
  return m_current.it >= m_current.oterm->raw_iterm_fanout().size();
}

// Tests the outputs being walked at this moment, so a hierarchy that loops back into itself is not
// entered again.
bool CDB_ATOM_FANOUT_ITERATOR::on_stack(const CDB_ATOM_OTERM* oterm) const {
  if (oterm == m_current.oterm) return true;
  for (const POSITION& p : m_stack)
    if (p.oterm == oterm) return true;
  return false;
}

CDB_ATOM_ITERM* CDB_ATOM_FANOUT_ITERATOR::operator*() const {
  CDB_CHECK(m_current.oterm != nullptr && !is_end_of_current(), k_oterm_source);
  return m_current.oterm->raw_iterm_fanout()[m_current.it];
}

// Settles on a term to visit: descends through hierarchy ports and climbs back out of exhausted
// fan-outs. Leaves the end state (no current term) when everything is walked.
void CDB_ATOM_FANOUT_ITERATOR::skip_hierarchy_ports() {
  // For fan-out [a, p, b], where p is paired with an output driving [c, d], the walk visits a, c,
  // d, b; p itself is passed over.
  while (m_current.oterm != nullptr) {
    if (!is_end_of_current()) {
      if (m_mode != CDB_TRAVERSE) return;
      const CDB_ATOM_ITERM* iterm = m_current.oterm->raw_iterm_fanout()[m_current.it];
      const CDB_ATOM_OTERM* inner = cdb_hier_get_equivalent_oterm(iterm);
      // A hierarchy port is reported as an ordinary term when it leads to nothing or back into an
      // output already being walked.
      if (inner == nullptr || inner->raw_iterm_fanout().empty() || on_stack(inner)) return;
      // The saved position still points at the hierarchy port; the climb back out steps past it.
      m_stack.push_back(m_current);
      m_current.oterm = inner;
      m_current.it = 0;
      continue;
    }
    // With no outer level left, clearing the position makes the iterator equal to the end.
    if (m_stack.empty()) {
      m_current = POSITION();
      return;
    }
    m_current = m_stack.back();
    m_stack.pop_back();
    ++m_current.it;  // past the hierarchy port just walked through
  }
}

void CDB_ATOM_FANOUT_ITERATOR::advance() {
  if (m_current.oterm == nullptr || is_end_of_current())
    MSG_INTERNAL_ERROR::report("m_current.it != m_current.oterm->end_raw_iterm_fanout()", k_domain, k_oterm_source,
                               __LINE__);
  ++m_current.it;
  skip_hierarchy_ports();
}

CDB_ATOM_FANOUT_ITERATOR& CDB_ATOM_FANOUT_ITERATOR::operator++() {
  advance();
  return *this;
}

// The copy takes the whole stack of positions with it, so the prefix form is cheaper in traverse
// mode.
CDB_ATOM_FANOUT_ITERATOR CDB_ATOM_FANOUT_ITERATOR::operator++(int) {
  CDB_ATOM_FANOUT_ITERATOR copy(*this);
  advance();
  return copy;
}

bool CDB_ATOM_FANOUT_ITERATOR::operator==(const CDB_ATOM_FANOUT_ITERATOR& other) const {
  // An iterator at the end has no output, so it equals another only if that one is at its end too.
  if (m_current.oterm == nullptr || other.m_current.oterm == nullptr)
    return m_current.oterm == other.m_current.oterm;
  if (m_current.oterm != other.m_current.oterm || m_current.it != other.m_current.it) return false;
  // The enclosing positions are part of the place in the walk, so the stacks are compared as well
  // as the current term.
  if (m_stack.size() != other.m_stack.size()) return false;
  for (std::size_t i = 0; i < m_stack.size(); ++i)
    if (m_stack[i].oterm != other.m_stack[i].oterm || m_stack[i].it != other.m_stack[i].it) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Atoms

template <class TERM>
void CDB_TERM_LIST<TERM>::push_back(TERM* term) {
  // Capacity runs 0, 2, 4, 8. realloc may move the array, which is fine for plain pointers, but an
  // address inside the array does not survive a push. If it fails, the old array and its size are
  // still intact.
  if (m_size == m_capacity) {
    const uint32_t capacity = m_capacity == 0 ? 2 : m_capacity * 2;
    void* data = std::realloc(m_data, capacity * sizeof(TERM*));
    if (data == nullptr) throw std::bad_alloc();
    m_data = static_cast<TERM**>(data);
    m_capacity = capacity;
  }
  m_data[m_size++] = term;
}

// The member is defined in this source file, so the two instantiations in use have to be made
// here.
template class CDB_TERM_LIST<CDB_ATOM_ITERM>;
template class CDB_TERM_LIST<CDB_ATOM_OTERM>;

static_assert(sizeof(CDB_ATOM_NODE) == 128, "an atom is two cache lines: measure before growing it");

CDB_ATOM_NODE::CDB_ATOM_NODE(CDB_ATOM_NETLIST* netlist, CDB_ATOM_ID id, CDB_ATOM_TYPE type,
                             CDB_ATOM_BASIC_TYPE basic, DEV_ELEMENT_ENUM element, CDB_ATOM_KIND_ENUM kind,
                             HDB_INSTANCE_NAME* name)
    : m_id(id),
      m_element(element),
      m_type(type),
      m_kind(static_cast<int16_t>(kind)),
      m_ordered_list(ORDERED_LISTS::get().index_of(type)),
      m_instance_name(name),
      m_netlist(netlist),
      m_basic_type(basic) {
  // The kind is stored in 16 bits; this catches a value that did not survive the narrowing.
  CDB_CHECK(m_kind == kind, k_netlist_source);
}

// Made on first use, so atoms without a child netlist or active-low inputs carry just an empty
// pointer.
CDB_ATOM_NODE::EXTRA& CDB_ATOM_NODE::extra() {
  if (!m_extra) m_extra = std::make_unique<EXTRA>();
  return *m_extra;
}

int CDB_ATOM_NODE::get_ordered_input_count() const {
  return m_ordered_list == 0 ? 0 : static_cast<int>(ORDERED_LISTS::get().list(m_ordered_list)->size());
}

// Gives the place of a port in its type's list, or -1 when the type has no list or the port is not
// in it. It says nothing about whether the atom has such a term.
int CDB_ATOM_NODE::get_ordered_input_position(DB_INPUT_PORT_TYPE port) const {
  if (m_ordered_list == 0) return -1;
  const std::vector<DB_INPUT_PORT_TYPE>& ports = *ORDERED_LISTS::get().list(m_ordered_list);
  const auto it = std::find(ports.begin(), ports.end(), port);
  return it == ports.end() ? -1 : static_cast<int>(it - ports.begin());
}

// Slots are kept on the terms and not in a table, so finding one means scanning the atom's inputs.
// Null means that the slot is empty.
CDB_ATOM_ITERM* CDB_ATOM_NODE::slot_term(int position) const {
  for (CDB_ATOM_ITERM* t : m_iterms)
    if (t->m_slot == position) return t;
  return nullptr;
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::get_ordered_input(int position) const {
  return position >= 0 && position < get_ordered_input_count() ? slot_term(position) : nullptr;
}

void CDB_ATOM_NODE::set_input_term(int position, CDB_ATOM_ITERM* iterm) {
  CDB_CHECK(position >= 0 && position < get_ordered_input_count(), k_netlist_source);
  CDB_CHECK(iterm == nullptr || iterm->m_atom == this, k_netlist_source);
  // The former occupant stays on the atom but loses its slot. It is cleared before the new term is
  // marked, so putting a term into its own slot again works. A term that held another slot leaves
  // that one empty.
  if (CDB_ATOM_ITERM* occupant = slot_term(position)) occupant->m_slot = CDB_ATOM_ITERM::k_no_slot;
  if (iterm != nullptr) iterm->m_slot = static_cast<uint8_t>(position);
}

// Takes the term out of the ordered inputs; it remains in the atom's term list.
void CDB_ATOM_NODE::add_fanin_term(CDB_ATOM_ITERM* iterm) {
  if (iterm != nullptr && iterm->m_atom == this) iterm->m_slot = CDB_ATOM_ITERM::k_no_slot;
}

const std::string& CDB_ATOM_NODE::get_string_hpath() const { return m_instance_name->get_string_hpath(); }

// Frees the terms without unlinking them from others, so delete_atom must have cut their
// connections and hierarchy pairs beforehand.
CDB_ATOM_NODE::~CDB_ATOM_NODE() {
  for (CDB_ATOM_ITERM* t : m_iterms) {
    t->~CDB_ATOM_ITERM();
    SLAB_POOL<CDB_ATOM_ITERM>::get().give(t);
  }
  for (CDB_ATOM_OTERM* t : m_oterms) {
    // delete_oterm leaves null entries in this list, so loops over the outputs have to skip them.
    if (t == nullptr) continue;
    t->~CDB_ATOM_OTERM();
    SLAB_POOL<CDB_ATOM_OTERM>::get().give(t);
  }
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::get_input_term_by_type(DB_INPUT_PORT_TYPE usage, uint16_t literal_index) const {
  // For an ordered port at index 0 the slot decides, not the term's recorded usage. An empty slot
  // therefore gives null, even if a term without a slot carries that usage.
  if (m_ordered_list != 0 && literal_index == 0) {
    const int position = get_ordered_input_position(usage);
    if (position >= 0) return slot_term(position);
  }
  // The bits are a quick filter: a clear bit proves that the port is absent, while a set bit still
  // needs the scan.
  if ((m_iport_bits & port_bit(usage)) == 0) return nullptr;
  for (CDB_ATOM_ITERM* t : m_iterms)
    if (t->m_usage == usage && t->m_literal_index == literal_index) return t;
  return nullptr;
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_output_term_by_type(DB_OUTPUT_PORT_TYPE port, uint16_t literal_index) const {
  if ((m_oport_bits & port_bit(port)) == 0) return nullptr;
  for (CDB_ATOM_OTERM* t : m_oterms)
    if (t != nullptr && t->m_port_type == port && t->m_literal_index == literal_index) return t;
  return nullptr;
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::add_iterm(DB_INPUT_PORT_TYPE usage, uint16_t literal_index) {
  // Makes the call repeatable: a second request returns the same term with its connection
  // untouched.
  if (CDB_ATOM_ITERM* existing = get_input_term_by_type(usage, literal_index)) return existing;
  m_iport_bits |= port_bit(usage);
  m_iterms.push_back(new (SLAB_POOL<CDB_ATOM_ITERM>::get().take()) CDB_ATOM_ITERM(this, usage, literal_index));
  if (literal_index == 0) {
    // The slot is empty: a term in it would have been found above.
    const int position = get_ordered_input_position(usage);
    if (position >= 0) m_iterms.back()->m_slot = static_cast<uint8_t>(position);
  }
  return m_iterms.back();
}

// Exchanges both the list places and the slots, so walks over the inputs and slot lookups agree on
// the new order. Connections and usages stay with their terms. Nothing happens unless both terms
// belong to this atom.
void CDB_ATOM_NODE::swap_input_term_positions(CDB_ATOM_ITERM* a, CDB_ATOM_ITERM* b) {
  const auto ia = std::find(m_iterms.begin(), m_iterms.end(), a);
  const auto ib = std::find(m_iterms.begin(), m_iterms.end(), b);
  if (ia == m_iterms.end() || ib == m_iterms.end()) return;
  std::iter_swap(ia, ib);
  std::swap(a->m_slot, b->m_slot);
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::add_oterm(DB_OUTPUT_PORT_TYPE port, uint16_t literal_index) {
  if (CDB_ATOM_OTERM* existing = get_output_term_by_type(port, literal_index)) return existing;
  // Counted on the root and only when a term is really made; finding an existing one returns
  // earlier.
  ++m_netlist->m_root->m_term_revision;
  m_oport_bits |= port_bit(port);
  m_oterms.push_back(new (SLAB_POOL<CDB_ATOM_OTERM>::get().take()) CDB_ATOM_OTERM(this, port, literal_index));
  return m_oterms.back();
}

void CDB_ATOM_NODE::delete_oterm(CDB_ATOM_OTERM* oterm) {
  auto it = std::find(m_oterms.begin(), m_oterms.end(), oterm);
  CDB_CHECK(oterm != nullptr && it != m_oterms.end(), k_netlist_source);
  // Sources are cleared directly because remove_fanout would erase from the list this loop is
  // walking.
  for (CDB_ATOM_ITERM* fanout : oterm->m_fanout) fanout->m_source = nullptr;
  oterm->m_fanout.clear();
  // Dissolved while the term still exists, so that its partner is not left with a pointer to freed
  // storage.
  if (oterm->m_hier_iterm != nullptr) cdb_hier_set_equivalent(oterm->m_hier_iterm, nullptr);
  *it = nullptr;
  oterm->~CDB_ATOM_OTERM();
  SLAB_POOL<CDB_ATOM_OTERM>::get().give(oterm);
  // Rebuilt from the remaining terms, since the same port may still be present at another index
  // and its bit must then stay set.
  m_oport_bits = 0;
  for (const CDB_ATOM_OTERM* t : m_oterms)
    if (t != nullptr) m_oport_bits |= port_bit(t->m_port_type);
  ++m_netlist->m_root->m_term_revision;
}

// True as soon as the atom has a term of this usage at some index, connected or not.
bool CDB_ATOM_NODE::implements(DB_INPUT_PORT_TYPE usage) const {
  if ((m_iport_bits & port_bit(usage)) == 0) return false;
  for (const CDB_ATOM_ITERM* t : m_iterms)
    if (t->m_usage == usage) return true;
  return false;
}

const std::vector<DB_INPUT_PORT_TYPE>& CDB_ATOM_NODE::active_low_usages() const {
  // A shared empty list, so that asking does not allocate the extra block.
  static const std::vector<DB_INPUT_PORT_TYPE> none;
  return m_extra ? m_extra->active_low : none;
}

bool CDB_ATOM_NODE::is_active_high(DB_INPUT_PORT_TYPE usage) const {
  // The list records the exceptions: a port not listed is active high, including one the atom does
  // not have.
  const std::vector<DB_INPUT_PORT_TYPE>& low = active_low_usages();
  return std::find(low.begin(), low.end(), usage) == low.end();
}

void CDB_ATOM_NODE::set_active_low(DB_INPUT_PORT_TYPE usage, bool active_low) {
  // Active high is the default, so there is nothing to undo when no extra block exists.
  if (!active_low && !m_extra) return;
  std::vector<DB_INPUT_PORT_TYPE>& low = extra().active_low;
  auto it = std::find(low.begin(), low.end(), usage);
  if (active_low && it == low.end()) low.push_back(usage);
  if (!active_low && it != low.end()) low.erase(it);
}

// ---------------------------------------------------------------------------------------------
// Node iterator

CDB_ATOM_ITERATOR::CDB_ATOM_ITERATOR(const CDB_ATOM_NETLIST* netlist, CDB_TRAVERSE_MODE mode) : m_mode(mode) {
  if (netlist == nullptr) return;
  m_current.netlist = netlist;
  m_current.it = 0;
  settle();
}

bool CDB_ATOM_ITERATOR::is_end_of_current() const {
  return m_current.it >= m_current.netlist->raw_node_list().size();
}

// Settles on the next atom to visit at or after the current position.
void CDB_ATOM_ITERATOR::settle() {
  // For atoms [a, box, b] with a child netlist [c, d] in box, traverse mode visits a, c, d, b; the
  // box itself is not reported.
  while (m_current.netlist != nullptr) {
    if (!is_end_of_current()) {
      const CDB_ATOM_NODE* atom = m_current.netlist->raw_node_list()[m_current.it];
      // Deleted atoms leave null entries behind, which are stepped over here.
      if (atom == nullptr) {
        ++m_current.it;
        continue;
      }
      if (m_mode != CDB_TRAVERSE) return;
      // The kind sits on the atom's first cache line, the child netlist at its end: read the
      // child only for black boxes, so a walk touches one line per atom.
      if (atom->is_black_box()) {
        const CDB_ATOM_NETLIST* child = atom->get_child_netlist();
        // A black box without a child, or with an empty one, falls through and is reported as an
        // atom.
        if (child != nullptr && !child->empty()) {
          m_stack.push_back(m_current);
          m_current.netlist = child;
          m_current.it = 0;
          continue;
        }
      }
      // An empty stack means the netlist the walk started in, so such atoms are reported there and
      // passed over in child netlists.
      if (atom->get_kind() == CDB_ATOM_KIND_TOP_ONLY && !m_stack.empty()) {
        ++m_current.it;
        continue;
      }
      return;
    }
    if (m_stack.empty()) {
      m_current = POSITION();
      return;
    }
    m_current = m_stack.back();
    m_stack.pop_back();
    ++m_current.it;  // past the black box just walked through
  }
}

CDB_ATOM_NODE* CDB_ATOM_ITERATOR::operator*() const {
  // Reading at the end is an internal error, as is stepping past it.
  if (m_current.netlist == nullptr || is_end_of_current())
    MSG_INTERNAL_ERROR::report("m_current.it != m_current.netlist->end_raw_node_list()", k_domain, k_netlist_source,
                               __LINE__);
  return m_current.netlist->raw_node_list()[m_current.it];
}

CDB_ATOM_ITERATOR& CDB_ATOM_ITERATOR::operator++() {
  if (m_current.netlist == nullptr || is_end_of_current())
    MSG_INTERNAL_ERROR::report("m_current.it != m_current.netlist->end_raw_node_list()", k_domain, k_netlist_source,
                               __LINE__);
  ++m_current.it;
  settle();
  return *this;
}

CDB_ATOM_ITERATOR CDB_ATOM_ITERATOR::operator++(int) {
  CDB_ATOM_ITERATOR copy(*this);
  ++*this;
  return copy;
}

bool CDB_ATOM_ITERATOR::operator==(const CDB_ATOM_ITERATOR& other) const {
  if (m_current.netlist == nullptr || other.m_current.netlist == nullptr)
    return m_current.netlist == other.m_current.netlist;
  // Comparing the stack depth is enough here: a child netlist belongs to one black box, so the
  // netlist and position already fix the way in.
  return m_current.netlist == other.m_current.netlist && m_current.it == other.m_current.it &&
         m_stack.size() == other.m_stack.size();
}

// ---------------------------------------------------------------------------------------------
// Netlists

namespace {
uint64_t next_netlist_serial() {
  static uint64_t s_next = 0;
  return ++s_next;
}
}  // namespace

// Only a root makes the index and the name service; a child takes its parent's root and works
// through that.
CDB_ATOM_NETLIST::CDB_ATOM_NETLIST()
    : m_root(this),
      m_serial(next_netlist_serial()),
      m_index(std::make_unique<TREE_INDEX>()),
      m_name_service(std::make_shared<HDB_NAME_SERVICE>()) {}

HDB_NAME_SERVICE* CDB_ATOM_NETLIST::get_name_service() const { return m_root->m_name_service.get(); }

// Acts on the root, so afterwards get_name_service returns null from whichever netlist of the tree
// it is called on.
void CDB_ATOM_NETLIST::remove_name_service() { m_root->m_name_service.reset(); }

CDB_ATOM_NETLIST::CDB_ATOM_NETLIST(CDB_ATOM_NETLIST* parent, CDB_ATOM_NODE* parent_atom)
    : m_parent(parent), m_parent_atom(parent_atom), m_root(parent->m_root), m_serial(next_netlist_serial()) {}

CDB_ATOM_NETLIST::~CDB_ATOM_NETLIST() {
  // delete_atom sets the entry to null but does not resize the list, so the loop remains valid. A
  // child netlist still reaches the root's index here, because a child is destroyed while its
  // black box is being deleted.
  for (CDB_ATOM_NODE* atom : m_nodes)
    if (atom != nullptr) delete_atom(atom);
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::create_atom(const std::string& hpath, CDB_ATOM_TYPE type, CDB_ATOM_BASIC_TYPE basic,
                                             DEV_ELEMENT_ENUM element, CDB_ATOM_KIND_ENUM kind) {
  TREE_INDEX& index = *m_root->m_index;
  HDB_INSTANCE_NAME* name = HDB_INSTANCE_NAME::get(hpath);
  if (name == nullptr) return nullptr;
  const uint32_t serial = name->get_serial();
  // The index belongs to the root, so a path can be used once in the whole tree. A taken path
  // gives null and leaves the existing atom alone.
  if (serial < index.by_name.size() && index.by_name[serial] != nullptr) return nullptr;
  void* block = SLAB_POOL<CDB_ATOM_NODE>::get().take();
  CDB_ATOM_NODE* atom = nullptr;
  try {
    // Grown before the atom is built: if either step throws, the block goes back and no atom has
    // been registered. Serial 40 with 30 entries grows the table to 41.
    if (serial >= index.by_name.size()) index.by_name.resize(serial + std::size_t{1}, nullptr);
    atom = new (block) CDB_ATOM_NODE(this, next_atom_id(), type, basic, element, kind, name);
  } catch (...) {
    SLAB_POOL<CDB_ATOM_NODE>::get().give(block);
    throw;
  }
  // The atom remembers its place so that deletion finds it without a search; this works because
  // entries are not moved.
  atom->m_node_index = static_cast<uint32_t>(m_nodes.size());
  m_nodes.push_back(atom);
  ++m_live;
  index.by_id.insert(atom->get_id(), atom);
  index.by_name[serial] = atom;
  ++m_root->m_term_revision;
  return atom;
}

void CDB_ATOM_NETLIST::delete_atom(CDB_ATOM_NODE* atom) {
  // Also proves that the atom is registered here, so an atom of a child netlist must be deleted
  // through that child.
  CDB_CHECK(atom != nullptr && atom->m_netlist == this && m_nodes[atom->m_node_index] == atom, k_netlist_source);
  // The child netlist goes first, so that nothing inside refers to the black box's terms.
  if (atom->m_extra) atom->m_extra->child.reset();
  for (CDB_ATOM_ITERM* iterm : atom->m_iterms) {
    // Takes the atom's inputs out of their drivers' fan-out lists, which would otherwise keep
    // pointers to freed terms.
    if (iterm->m_source != nullptr) iterm->m_source->remove_fanout(iterm);
    if (iterm->m_hier_oterm != nullptr) cdb_hier_set_equivalent(iterm, nullptr);
  }
  for (CDB_ATOM_OTERM* oterm : atom->m_oterms) {
    if (oterm == nullptr) continue;
    // Loads of the deleted atom become open. They are cleared directly, since remove_fanout would
    // alter the list during the loop.
    for (CDB_ATOM_ITERM* fanout : oterm->m_fanout) fanout->m_source = nullptr;
    oterm->m_fanout.clear();
    if (oterm->m_hier_iterm != nullptr) cdb_hier_set_equivalent(oterm->m_hier_iterm, nullptr);
  }
  TREE_INDEX& index = *m_root->m_index;
  index.by_id.erase(atom->get_id());
  // Frees the path, so a new atom may take it, and must happen while the atom can still tell its
  // name.
  index.by_name[atom->m_instance_name->get_serial()] = nullptr;
  // The entry is emptied and not erased, because erasing would shift the places that later atoms
  // have remembered.
  m_nodes[atom->m_node_index] = nullptr;
  --m_live;
  ++m_root->m_term_revision;
  atom->~CDB_ATOM_NODE();
  SLAB_POOL<CDB_ATOM_NODE>::get().give(atom);
}

CDB_ATOM_NETLIST* CDB_ATOM_NETLIST::get_or_create_child_netlist(CDB_ATOM_NODE* black_box) {
  CDB_CHECK(black_box != nullptr && black_box->m_netlist == this && black_box->is_black_box(), k_netlist_source);
  std::unique_ptr<CDB_ATOM_NETLIST>& child = black_box->extra().child;
  // Made at the first request; later calls return the same netlist. The black box owns it, so the
  // pointer is valid until that atom is deleted.
  if (!child) child.reset(new CDB_ATOM_NETLIST(this, black_box));
  return child.get();
}

// Searches the whole tree through the root's index, so the atom found may lie in another netlist
// than this one; its own netlist pointer tells which.
CDB_ATOM_NODE* CDB_ATOM_NETLIST::find_atom(CDB_ATOM_ID id) const {
  const TREE_INDEX& index = *m_root->m_index;
  return index.by_id.find(id);
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::find_atom(const std::string& hpath) const {
  const TREE_INDEX& index = *m_root->m_index;
  const HDB_INSTANCE_NAME* name = HDB_INSTANCE_NAME::find(hpath);
  // The name may belong to no atom here: its serial can lie beyond the table, or its entry can be
  // null after a deletion. Both give null.
  if (name == nullptr || name->get_serial() >= index.by_name.size()) return nullptr;
  return index.by_name[name->get_serial()];
}
