#include <gmock/gmock.h>

#include "dsutil/lists/bit_map.h"
#include "dsutil/lists/id_list.h"
#include "dsutil/memory/owned.h"
#include "dsutil/memory/vector.h"
#include "tests/support/allocations.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;

TEST(IDList, IsASetThatKeepsItsOrderAsItGrowsAndShrinks) {
  Owned<uint32_t[]> list;
  for (uint32_t id = 0; id < 200; ++id) ASSERT_EQ(AddIDToList(id % 100, OutPointer{list}), 0);
  RemoveIDFromList(99, list.get());
  EXPECT_FALSE(IsInIDList(99, list.get()));

  Owned<uint32_t[]> copy;
  ASSERT_EQ(DupIDList(list.get(), OutPointer{copy}), 0);
  EXPECT_EQ(IDListLength(copy.get()), 99);
  for (uint32_t id = 0; id < 99; ++id) ASSERT_EQ(PopIDFromList(copy.get()), id);
  EXPECT_EQ(PopIDFromList(copy.get()), VTX_NO_ID);
  EXPECT_EQ(PopIDFromList(nullptr), VTX_NO_ID);
}

TEST(IDList, IsFreedWhenItCannotGrowWhileAPointerListStays) {
  const ptrdiff_t blocks = liveBlocks();
  char targets[32];
  uint32_t* ids = nullptr;
  Owned<void*[]> pointers;
  for (uint32_t i = 0; i < 31; ++i) {
    ASSERT_EQ(AddIDToList(i, &ids), 0);
    ASSERT_EQ(AddPtrToList(&targets[i], OutPointer{pointers}), 0);
  }
  {
    const FailingAllocation failure;
    EXPECT_EQ(AddIDToList(31, &ids), ERR_INSUFFICIENT_MEMORY);
  }
  const FailingAllocation failure;
  EXPECT_EQ(AddPtrToList(&targets[31], OutPointer{pointers}), ERR_INSUFFICIENT_MEMORY);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(pointers[30], &targets[30]);
  EXPECT_EQ(liveBlocks(), blocks + 1);
}

TEST(IDPairList, FindsThePartnerOfTheFirstMatch) {
  Owned<IDPair[]> list;
  for (const uint32_t a : {1, 2, 1}) ASSERT_EQ(DSAddIDPairToList(a, 9, OutPointer{list}), 0);
  EXPECT_EQ(DSIDPairListLength(list.get()), 2);

  uint32_t a = 0;
  EXPECT_TRUE(DSIsIDBInIDPairList(9, list.get(), &a));
  EXPECT_EQ(a, 1U);
  uint32_t* b = nullptr;
  ASSERT_TRUE(DSIsIDAInIDPairListEx(2, list.get(), &b));
  *b = 7;
  DSRemoveIDPairFromList(1, 9, list.get());
  EXPECT_EQ(DSFindIDPair(2, 7, list.get(), 1), 0);
  EXPECT_FALSE(DSIsIDPairInList(1, 9, list.get()));
}

TEST(IDPointerList, HoldsOneIDWithSeveralPointers) {
  char targets[2];
  Owned<IDPointer[]> list;
  EXPECT_EQ(IDPointerListLength(list.get()), -1);
  for (char& target : targets) ASSERT_EQ(AddIDToPointerList(5, &target, OutPointer{list}), 0);

  void* pointer = nullptr;
  RemoveIDFromPointerList(5, &pointer, list.get());
  EXPECT_EQ(pointer, &targets[0]);
  EXPECT_TRUE(FindIDPointerInList(5, &targets[1], list.get()));
  EXPECT_FALSE(FindIDInPointerList(6, &pointer, list.get()));
  EXPECT_EQ(pointer, nullptr);
}

TEST(BitMap, ScansWithinItsRange) {
  uint8_t map[] = {0xFF, 0xFF, 0xFF};
  DSBitClear(map, 3);
  DSBitClear(map, 17);
  EXPECT_EQ(DSScanClearedBits(map, 0, 24), 3);
  EXPECT_EQ(DSScanClearedBits(map, 4, 24), 17);
  EXPECT_EQ(DSScanClearedBits(map, 4, 17), -1);
  DSBitSet(map, 17);
  EXPECT_TRUE(DSBitTest(map, 17));
  EXPECT_EQ(DSScanClearedBits(map, 4, 24), -1);
}

TEST(Vector, OwnsItsItemsAndSurvivesAFailedGrowth) {
  const ptrdiff_t blocks = liveBlocks();
  {
    Vector<Owned<int>> numbers;
    for (int i = 0; i < 16; ++i) ASSERT_EQ(numbers.push(makeOwned<int>(i)), 0);
    const FailingAllocation failure;
    EXPECT_EQ(numbers.push(nullptr), ERR_INSUFFICIENT_MEMORY);

    numbers.eraseIf([](const Owned<int>& number) { return *number % 5 != 0; });
    numbers.erase(&numbers[1]);
    std::vector<int> left;
    for (const Owned<int>& number : numbers) left.push_back(*number);
    EXPECT_THAT(left, ElementsAre(0, 10, 15));
  }
  EXPECT_EQ(liveBlocks(), blocks);
}

}  // namespace
}  // namespace vtx::test
