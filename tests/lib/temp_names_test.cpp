/*
 * Checks own_temp_name, which builds hidden .part names from a process id, a 16-digit hex value
 * and the original name. It also checks own_temp_pid, which reads the process id back only from a
 * name of exactly that shape.
 */
#include "lib/temp_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace vireta {
namespace {

TEST(OwnTempNames, MadeAndReadBack) {
  // 0x9f0c is written as 16 zero-padded lowercase hex digits between the process id and the
  // original name.
  EXPECT_EQ(own_temp_name("informe.pdf", 4242, 0x9f0c), ".vireta-4242-0000000000009f0c.informe.pdf.part");
  const std::string mine = own_temp_name("Conteo de células.xlsx");
  EXPECT_EQ(own_temp_pid(mine), static_cast<std::uint64_t>(::getpid()));
  EXPECT_NE(mine, own_temp_name("Conteo de células.xlsx")) << "each write takes a name of its own";
  // A long name is cut on a character, not inside one.
  const std::string long_name = std::string(119, 'a') + "ñandú.csv";
  // The multi-byte letter after the 119 a's does not fit whole, so the cut falls before it and
  // drops the rest of the name, extension included.
  const std::string cut = own_temp_name(long_name, 1, 2);
  EXPECT_EQ(cut, ".vireta-1-0000000000000002." + std::string(119, 'a') + ".part");
  EXPECT_EQ(own_temp_pid(cut), 1u);
}

// Only our own names, exactly: a later run removes what matches.
TEST(OwnTempNames, OnlyOurOwnShapeMatches) {
  const struct {
    const char* name;
    std::optional<std::uint64_t> pid;
  } cases[] = {
      {".vireta-4242-0123456789abcdef.informe.pdf.part", 4242},
      {".vireta-7-0123456789abcdef.proyecto.zip.part.Ab3xY9", 7},  // libzip's file beside ours
      {".vireta-7-0123456789abcdef.x.part.Ab3xY", std::nullopt},
      {".vireta-7-0123456789abcdef.x.part.Ab3xY9z", std::nullopt},
      {".vireta-7-0123456789abcdef.part", std::nullopt},
      {".vireta-7-0123456789ABCDEF.x.part", std::nullopt},
      {".vireta-7-0123456789abcde.x.part", std::nullopt},
      {".vireta--0123456789abcdef.x.part", std::nullopt},
      {".vireta-0-0123456789abcdef.x.part", std::nullopt},
      {".vireta-x7-0123456789abcdef.x.part", std::nullopt},
      {".vireta-7-0123456789abcdef.x.tmp", std::nullopt},
      {"vireta-7-0123456789abcdef.x.part", std::nullopt},
      {".informe.pdf.4242.3.tmp", std::nullopt},  // the projects folder's own temporary names
      {".vireta-notas.txt", std::nullopt},
      {".~lock.informe.xlsx#", std::nullopt},
      {"informe.pdf.part", std::nullopt},
  };
  // The cases require a leading dot, a positive decimal pid and exactly 16 lowercase hex digits.
  // The name part must not be empty, and .part must close the name or be followed by exactly six
  // characters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(own_temp_pid(c.name), c.pid);
  }
}

}  // namespace
}  // namespace vireta
