#include "devices/MicParameterData.h"
#include "devices/StudioParameterData.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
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
    EXPECT_EQ (countIf (table, &ParameterData::pollBack), 4);
    for (unsigned missing : { 7u, 9u, 10u, 11u, 12u, 13u })
        EXPECT_FALSE (table.contains (missing)) << missing;

    struct Expect { unsigned index, address; bool pollBack, isFloat; };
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
        const auto& row = table[e.index];
        EXPECT_EQ (row.address, e.address) << e.index;
        EXPECT_EQ (row.pollBack, e.pollBack) << e.index;
        EXPECT_EQ (row.isFloat, e.isFloat) << e.index;
        EXPECT_EQ (row.value, 0u) << e.index;
    }
}

TEST (MicParameterTable, LookupsCreateZeroRowsThatAReinitialisationDrops)
{
    MicParameterData table;
    table.initializeParameters();

    const auto& created = table[7];
    EXPECT_EQ (created.address, 0u);
    EXPECT_FALSE (created.pending);
    EXPECT_EQ (table.size(), 254u);

    table[15].value = 99;
    table.initializeParameters();
    EXPECT_EQ (table.size(), 253u);
    EXPECT_FALSE (table.contains (7));
    EXPECT_EQ (table[15].value, 0u);
}

TEST (MicParameterTable, ReaderValuesAreKeptExceptTheNoValueMark)
{
    // 32600 means "none"; 36000 (nothing received) is only a failure to the device loop.
    MicParameterData table ([] (unsigned address) -> unsigned {
        if (address == 0x700)
            return 32600;
        if (address == 0x1100)
            return 36000;
        return address + 1;
    });
    table.initializeParameters();

    EXPECT_EQ (table[0].value, 0u);
    EXPECT_EQ (table[0].address, 0x700u);
    EXPECT_EQ (table[1].value, 36000u);
    EXPECT_EQ (table[2].value, 0x601u);
}

TEST (StudioParameterTable, DiffersFromTheMicOnlyInTheSystemRows)
{
    MicParameterData mic;
    StudioParameterData studio;
    mic.initializeParameters();
    studio.initializeParameters();

    EXPECT_EQ (studio.size(), 258u);
    EXPECT_EQ (countIf (studio, &ParameterData::isFloat), 142);
    EXPECT_FALSE (studio.contains (14));

    struct Expect { unsigned index, address; bool isFloat; };
    const Expect studioOnly[] = { { 0, 0x800, false }, { 2, 0x700, true }, { 7, 0x20A, false }, { 9, 0x100, false },
                                  { 10, 0x1500, true }, { 11, 0x1600, false }, { 12, 0x1400, false }, { 13, 0x600, false } };
    std::set<unsigned> differing;
    for (const auto& e : studioOnly)
    {
        EXPECT_EQ (studio[e.index].address, e.address) << e.index;
        EXPECT_EQ (studio[e.index].isFloat, e.isFloat) << e.index;
        EXPECT_FALSE (studio[e.index].pollBack && e.index == 12) << "the Studio's 0x1400 is not polled";
        differing.insert (e.index);
    }

    for (unsigned index : indicesOf (mic))
    {
        if (index == 14 || differing.count (index) != 0)
            continue;
        EXPECT_EQ (mic[index].address, studio[index].address) << index;
        EXPECT_EQ (mic[index].isFloat, studio[index].isFloat) << index;
        EXPECT_EQ (mic[index].pollBack, studio[index].pollBack) << index;
    }

    const auto& lookedUp = studio[14];
    EXPECT_EQ (lookedUp.address, 0u);
    studio.initializeParameters();
    EXPECT_FALSE (studio.contains (14));
}

TEST (StudioParameterTable, ReaderReadsTheDeviceInTheStudiosOrder)
{
    std::vector<unsigned> order;
    StudioParameterData studio ([&] (unsigned address) -> unsigned {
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
    EXPECT_EQ (order[(size_t) hp + 1], 0x603u);
    EXPECT_EQ (order[(size_t) hp + 6], 0x10603u);
    EXPECT_EQ (order[(size_t) hp + 11], 0x1603u);
    EXPECT_EQ (order.back(), 0x601u);
    EXPECT_EQ (studio[0].value, 0u) << "32600 leaves the value at 0";
}
