/*
 * Checks the parameter tables of the Mic and the Studio: which rows exist, what address and flags
 * they have, and how they fit the model's address map. A row is looked up by index and names a
 * device address. initializeParameters() builds the rows afresh and, if the table was given a
 * reader, asks it for the value at each address. The last test joins table and map by address and
 * compares what is left over on either side with fixed lists, so a row or entry added on one side
 * alone shows up there.
 */
#include "devices/MicParameterData.h"
#include "devices/StudioParameterData.h"
#include "parameters/ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Takes the flag as a pointer to member, so that one loop over the snapshot can count either
// isFloat or pollBack.
template <typename Table>
int countIf (Table& t, bool ParameterData::* flag)
{
    int n = 0;
    for (const auto& [index, row] : t.snapshot())
        n += row.*flag ? 1 : 0;
    return n;
}

template <typename Table>
std::set<unsigned> indicesOf (Table& t)
{
    std::set<unsigned> s;
    for (const auto& [index, row] : t.snapshot())
        s.insert (index);
    return s;
}
} // namespace

TEST (MicParameterTable, HoldsTheMicRowsWithTheirFlags)
{
    MicParameterData table;
    table.initializeParameters();

    EXPECT_EQ (table.size(), 253u);
    EXPECT_EQ (countIf (table, &ParameterData::isFloat), 141);
    // These are rows 0, 2, 3 and 14, all among the samples below.
    EXPECT_EQ (countIf (table, &ParameterData::pollBack), 4);
    // The indices have gaps: row 258 exists although the table has only 253 rows. Code that walks
    // the table must not count from 0 to size().
    for (unsigned missing : { 7u, 9u, 10u, 11u, 12u, 13u })
        EXPECT_FALSE (table.contains (missing)) << missing;

    struct Expect { unsigned index, address; bool pollBack, isFloat; };
    // Samples from across the table. Addresses do not rise with the index (43 is 0x002, 44 is
    // 0x602, 45 is 0x202), so rows that slipped by one place would be noticed.
    const Expect rows[] = {
        { 0, 0x700, true, false },   { 2, 0x600, true, true },   { 3, 0x400, true, true },
        { 8, 0x1300, false, false }, { 14, 0x1400, true, false }, { 43, 0x002, false, false },
        { 44, 0x602, false, false }, { 45, 0x202, false, false }, { 46, 0x302, false, true },
        { 48, 0x502, false, true },  { 49, 0x1602, false, false }, { 89, 0x10602, false, false },
        { 134, 0x103, false, false }, { 135, 0x603, false, false }, { 234, 0x19503, false, true },
        { 242, 0x307, false, false }, { 244, 0x207, false, false }, { 237, 0x406, false, false },
        { 246, 0x40B, false, true }, { 257, 0x701, false, true }, { 258, 0x601, false, false },
    };
    for (const auto& e : rows)
    {
        const auto row = table.read (e.index);
        EXPECT_EQ (row.address, e.address) << e.index;
        EXPECT_EQ (row.pollBack, e.pollBack) << e.index;
        EXPECT_EQ (row.isFloat, e.isFloat) << e.index;
        // Without a reader each value starts at 0.
        EXPECT_EQ (row.value, 0u) << e.index;
    }
}

TEST (MicParameterTable, MissingRowsReadAsZeroAndAnUpdateAddsOneThatAReinitialisationDrops)
{
    MicParameterData table;
    table.initializeParameters();

    const auto missing = table.read (7);
    EXPECT_EQ (missing.address, 0u);
    EXPECT_FALSE (missing.pending);
    EXPECT_EQ (table.size(), 253u) << "a read adds nothing";

    // update() creates a row it does not find, and that row keeps address 0 because the callback
    // sets only the flag. updateIfPresent() is the one to use where a gap must stay a gap: for
    // index 9 it returns false and adds nothing.
    table.update (7, [] (ParameterData& row) { row.pending = true; });
    EXPECT_EQ (table.size(), 254u);
    EXPECT_EQ (table.read (7).address, 0u);
    EXPECT_FALSE (table.updateIfPresent (9, [] (ParameterData& row) { row.pending = true; }));
    EXPECT_FALSE (table.contains (9));

    // Row 15 belongs to the table, unlike row 7. Initialising again has to drop the added row and
    // also put this value back to 0.
    table.update (15, [] (ParameterData& row) { row.value = 99; });
    table.initializeParameters();
    EXPECT_EQ (table.size(), 253u);
    EXPECT_FALSE (table.contains (7));
    EXPECT_EQ (table.read (15).value, 0u);
}

TEST (MicParameterTable, ReaderValuesAreKeptExceptTheNoValueMark)
{
    // 32600 means "none"; 36000 (nothing received) is only a failure to the device loop.
    MicParameterData table ([] (unsigned address) -> unsigned {
        // The address of row 0. The mark must leave the value at 0 but not cost the row its
        // address.
        if (address == 0x700)
            return 32600;
        // The address of row 1. This number is stored like any other value, so the table does not
        // hide it from the device loop.
        if (address == 0x1100)
            return 36000;
        // Gives each address a value of its own: row 2, at 0x600, must read 0x601.
        return address + 1;
    });
    table.initializeParameters();

    EXPECT_EQ (table.read (0).value, 0u);
    EXPECT_EQ (table.read (0).address, 0x700u);
    EXPECT_EQ (table.read (1).value, 36000u);
    EXPECT_EQ (table.read (2).value, 0x601u);
}

TEST (StudioParameterTable, DiffersFromTheMicOnlyInTheSystemRows)
{
    MicParameterData mic;
    StudioParameterData studio;
    mic.initializeParameters();
    studio.initializeParameters();

    // The Mic's 253 rows, less row 14, plus the six rows 7 and 9 to 13. Of these, row 10 is the
    // float that raises the count from 141 to 142.
    EXPECT_EQ (studio.size(), 258u);
    EXPECT_EQ (countIf (studio, &ParameterData::isFloat), 142);
    EXPECT_FALSE (studio.contains (14));

    struct Expect { unsigned index, address; bool isFloat; };
    // Rows 0 and 2 exist in both tables but at other addresses; the other six are the Studio's
    // own. Address 0x1400 is row 12 here and row 14 in the Mic's table.
    const Expect studioOnly[] = { { 0, 0x800, false }, { 2, 0x700, true }, { 7, 0x20A, false }, { 9, 0x100, false },
                                  { 10, 0x1500, true }, { 11, 0x1600, false }, { 12, 0x1400, false }, { 13, 0x600, false } };
    std::set<unsigned> differing;
    for (const auto& e : studioOnly)
    {
        EXPECT_EQ (studio.read (e.index).address, e.address) << e.index;
        EXPECT_EQ (studio.read (e.index).isFloat, e.isFloat) << e.index;
        // Can fail for index 12 only; for the other rows the second condition is false.
        EXPECT_FALSE (studio.read (e.index).pollBack && e.index == 12) << "the Studio's 0x1400 is not polled";
        differing.insert (e.index);
    }

    for (unsigned index : indicesOf (mic))
    {
        // Row 14 is missing from the Studio's table, and rows 0 and 2 were checked above. The
        // remaining rows must agree in address and in both flags.
        if (index == 14 || differing.count (index) != 0)
            continue;
        EXPECT_EQ (mic.read (index).address, studio.read (index).address) << index;
        EXPECT_EQ (mic.read (index).isFloat, studio.read (index).isFloat) << index;
        EXPECT_EQ (mic.read (index).pollBack, studio.read (index).pollBack) << index;
    }

    // Looking up a missing index must not create a row, neither now nor through the next
    // initialisation.
    const auto lookedUp = studio.read (14);
    EXPECT_EQ (lookedUp.address, 0u);
    studio.initializeParameters();
    EXPECT_FALSE (studio.contains (14));
}

TEST (StudioParameterTable, ReaderReadsTheDeviceInTheStudiosOrder)
{
    std::vector<unsigned> order;
    StudioParameterData studio ([&] (unsigned address) -> unsigned {
        // Notes the addresses in the order of the calls; the returned mark keeps the values at 0.
        order.push_back (address);
        return 32600;
    });
    studio.initializeParameters();

    ASSERT_EQ (order.size(), 258u);
    EXPECT_EQ (order[0], 0x800u);
    EXPECT_EQ (order[13], 0x600u);
    EXPECT_EQ (order[14], 0x00Au);                 // index 15 follows 13
    // After index 134 (0x103): band 0 of side 0, then band 0 of side 1.
    const auto hp = std::find (order.begin(), order.end(), 0x103u) - order.begin();
    // The groups start five reads apart, at 1, 6 and 11 after 0x103. Going to side 1 adds 0x10000
    // to the address, and going to the next band adds 0x1000, so both sides of a band are read
    // before the next band.
    EXPECT_EQ (order[(size_t) hp + 1], 0x603u);
    EXPECT_EQ (order[(size_t) hp + 6], 0x10603u);
    EXPECT_EQ (order[(size_t) hp + 11], 0x1603u);
    EXPECT_EQ (order.back(), 0x601u);
    EXPECT_EQ (studio.read (0).value, 0u) << "32600 leaves the value at 0";
}

//==============================================================================
namespace
{
/** How a device's table and the model's address map of its type meet. */
struct TableAgainstMap
{
    std::set<unsigned> rowsWithoutEntry;     // never mirrored into the model, never pushed
    std::set<unsigned> entriesWithoutRow;    // no setter or push reaches them
    std::set<unsigned> floatMarkingDiffers;  // bound rows marked otherwise than their word's kind
    // Rows whose address has an entry. Together with rowsWithoutEntry they make up the table: 245
    // + 8 = 253 for the Mic and 246 + 12 = 258 for the Studio.
    size_t bound = 0;
};

template <typename Table>
TableAgainstMap compare (HardwareType type)
{
    Table table;
    table.initializeParameters();
    auto model = std::make_shared<MicTreeData> (type);
    const auto& map = olvex::test::MicTreeDataAccess::map (*model);

    // A map entry knows only the pointer to its word, not the word's kind, so the kinds are
    // collected by pointer first. An entry whose word is not among allWords() makes at() throw and
    // so fails the test.
    std::map<const ParameterWord*, olvex::WordKind> kinds;
    for (const auto& word : olvex::test::allWords (*model))
        kinds[word.word] = word.kind;

    TableAgainstMap result;
    std::set<unsigned> rowAddresses;
    for (const auto& [index, row] : table.snapshot())
    {
        rowAddresses.insert (row.address);
        const auto entry = map.find (row.address);
        if (entry == map.end())
        {
            // Without an entry there is no word whose kind could be compared, so the row is done
            // here.
            result.rowsWithoutEntry.insert (row.address);
            continue;
        }
        ++result.bound;
        // Catches both directions: a float row on an integer word and an integer row on a float
        // word.
        if (row.isFloat != (kinds.at (entry->second->valuePointer) == olvex::WordKind::floating))
            result.floatMarkingDiffers.insert (row.address);
    }
    // The opposite direction, which needs the complete set of row addresses and so runs after the
    // first loop.
    for (const auto& [address, entry] : map)
        if (rowAddresses.count (address) == 0)
            result.entriesWithoutRow.insert (address);
    return result;
}
} // namespace

// The device tables and the model's address map describe the same parameters twice; these are
// the places where they deliberately part: the rows the device object writes itself or that no
// page shows, the entries no setter reaches, and the exciter's and de-esser's amounts, whose
// table rows are integers although the model keeps float words.
TEST (DeviceTablesAgainstTheAddressMap, PartOnlyWhereTheyMeanTo)
{
    struct Case
    {
        const char* device;
        TableAgainstMap found;
        size_t bound;
        std::set<unsigned> rowsWithoutEntry, entriesWithoutRow;
    };
    // The map depends on the type as well as the table does: 0x0800 is an entry without a row for
    // the Mic, but for the Studio it is the address of row 0 and is bound.
    const Case cases[] = {
        { "Mic", compare<MicParameterData> (HardwareType::Mic), 245,
          { 0x000C, 0x0103, 0x010C, 0x0809, 0x0A01, 0x0F00, 0x1300, 0x1400 },
          { 0x0301, 0x0800, 0x1508, 0x1705 } },
        { "Studio", compare<StudioParameterData> (HardwareType::Studio), 246,
          { 0x000C, 0x0100, 0x0103, 0x010C, 0x020A, 0x0600, 0x0809, 0x0A01, 0x0F00, 0x1300, 0x1500, 0x1600 },
          { 0x0301, 0x0900, 0x1508, 0x1705 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.found.bound, c.bound) << c.device;
        EXPECT_EQ (c.found.rowsWithoutEntry, c.rowsWithoutEntry) << c.device;
        EXPECT_EQ (c.found.entriesWithoutRow, c.entriesWithoutRow) << c.device;
        // The same three addresses for both devices, so they are not part of the cases. A fourth
        // one would mean that a table and the model disagree about a word's type.
        EXPECT_EQ (c.found.floatMarkingDiffers, (std::set<unsigned> { 0x0107, 0x0207, 0x0306 })) << c.device;
    }
}
