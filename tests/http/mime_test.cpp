#include "http/mime.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"

namespace http {
namespace {

struct Case {
  const char* name;
  std::optional<std::string> type;
  std::optional<std::string> encoding;
};

TEST(MimeTypes, BuiltInTableWithoutHostFiles) {
  const MimeTable table = MimeTable::load({});
  const Case cases[] = {
      {"report.pdf", "application/pdf", std::nullopt},
      {"REPORT.PDF", "application/pdf", std::nullopt},
      {"docs/notes.md", "text/markdown", std::nullopt},
      {"data.json", "application/json", std::nullopt},
      {"README", std::nullopt, std::nullopt},
      {".bashrc", std::nullopt, std::nullopt},
      {"..pdf", std::nullopt, std::nullopt},
      {"a.b/README", std::nullopt, std::nullopt},
      {"logs.tar.gz", "application/x-tar", "gzip"},
      {"logs.tgz", "application/x-tar", "gzip"},
      {"logs.TGZ", "application/x-tar", "gzip"},
      {"image.svgz", "image/svg+xml", "gzip"},
      {"dump.gz", std::nullopt, "gzip"},
      {"dump.GZ", std::nullopt, std::nullopt},
      {"old.tar.Z", "application/x-tar", "compress"},
      {"notes.txt.br", "text/plain", "br"},
      {"unknown.zzz", std::nullopt, std::nullopt},
      {"data:text/csv;base64,QQ==", "text/csv", std::nullopt},
      {"data:abc,def", "text/plain", std::nullopt},
      {"DATA:nocomma", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table.guess(c.name), (GuessedType{c.type, c.encoding})) << c.name;
  }
}

TEST(MimeTypes, HostFilesAreLaidOverTheBuiltInTable) {
  const zid_test::TempDir tmp("zid-mime");
  const auto& dir = tmp.path();
  {
    std::ofstream(dir / "mime.types") << "# comment line\n"
                                         "application/x-custom\tcust  cst # trailing comment\n"
                                         "text/x-override pdf\n"
                                         "application/no-extensions\n"
                                         "\n";
  }
  const MimeTable table = MimeTable::load({dir / "missing.types", dir / "mime.types"});
  EXPECT_EQ(table.guess("a.cust").type, "application/x-custom");
  EXPECT_EQ(table.guess("a.CST").type, "application/x-custom");
  EXPECT_EQ(table.guess("a.pdf").type, "text/x-override") << "later entries win";
  EXPECT_EQ(table.guess("a.png").type, "image/png") << "the built-in entries stay";
  EXPECT_FALSE(table.guess("a.comment").type);
}

TEST(MimeTypes, GuessTypeAsksTheHostTable) {
  EXPECT_EQ(guess_type("docs/report.pdf"), "application/pdf");
  EXPECT_EQ(guess_type("photo.JPEG"), "image/jpeg");
  EXPECT_EQ(guess_type("logs.tar.gz"), "application/x-tar") << "the encoding suffix is set aside";
  EXPECT_EQ(guess_type("dump.gz"), std::nullopt) << "an encoding alone is no media type";
  EXPECT_EQ(guess_type("no_extension"), std::nullopt);
  EXPECT_EQ(MimeTable::host().guess("logs.tgz"), (GuessedType{"application/x-tar", "gzip"}));
}

}  // namespace
}  // namespace http
