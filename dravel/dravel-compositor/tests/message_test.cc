#include "dravel_compositor/message.h"

#include <gtest/gtest.h>

#include "probe.h"

namespace dravel_compositor {
namespace AYLLU_ARCHIVO_PRUEBA {

using testing::Probe;

TEST(Message, ClonesDeeplyAndReleasesWhatItOwns) {
  Probe::reset();
  {
    Message original(Probe(7));
    EXPECT_EQ(Probe::clones, 0);  // moved in, not cloned
    Message copy = original;
    EXPECT_EQ(Probe::clones, 1);
    ASSERT_NE(copy.get<Probe>(), nullptr);
    EXPECT_NE(copy.get<Probe>(), original.get<Probe>());
    EXPECT_NE(copy.get<Probe>()->words.data(), original.get<Probe>()->words.data());
    EXPECT_EQ(copy.get<Probe>()->words, std::vector<std::string>{"7"});

    Message moved = std::move(copy);
    EXPECT_FALSE(copy.holds<Probe>());  // NOLINT: the moved-from box is empty
    Message from_empty = copy;          // NOLINT: and copies as empty
    EXPECT_FALSE(from_empty.holds<Probe>());
    EXPECT_EQ(Probe::clones, 1);

    moved = original;  // a fresh clone, and the message it replaces is released
    EXPECT_EQ(Probe::clones, 2);
    EXPECT_EQ(Probe::releases, 1);
  }
  EXPECT_EQ(Probe::releases, 3);
}

TEST(Message, IsReadOnlyUnderItsOwnType) {
  Message message(std::string("hola"));
  EXPECT_EQ(message.get<int>(), nullptr);
  EXPECT_FALSE(std::move(Message(message)).take<int>());
  ASSERT_NE(message.get<std::string>(), nullptr);
  EXPECT_EQ(*std::move(message).take<std::string>(), "hola");
  EXPECT_FALSE(message.holds<std::string>());  // NOLINT: taken
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor
