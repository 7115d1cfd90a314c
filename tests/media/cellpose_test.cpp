/*
 * Tests the Cellpose commands: validation of parameters, building of the argument vector, trimming
 * of the child's error output, and the two commands themselves. cellpose_check asks an interpreter
 * for its Cellpose version. cellpose_segment takes a PNG body plus headers, runs the interpreter
 * in a private temporary folder and answers the cells found in the mask. A fake interpreter built
 * with the tests behaves according to the name it is called by or the model it receives, so each
 * failure of the child can be produced on demand. Each case sets its time-out through an
 * environment variable.
 */
#include "media/internal/cellpose.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <cctype>
#include <cstdio>

#include "media_harness.h"

namespace vireta::media {
namespace {

using namespace std::chrono_literals;
using vireta::testing::gray_png;
using vireta::testing::MediaHarness;
using vireta::testing::no_process_with_environment;
using vireta::testing::TempDir;
using vireta::testing::write_text;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Path of the fake interpreter, fixed when the tests are built.
const std::string kFake = VIRETA_FAKE_CELLPOSE;

TEST(CellposeParams, ModelAndDiameterRules) {
  // Accepted names use only ASCII letters, digits, dot, underscore and hyphen. A blank, slash,
  // empty name, non-ASCII letter or shell character is refused.
  for (const char* m : {"cyto3", "nuclei", "my_model-2.1", "CP.v2"}) EXPECT_TRUE(valid_model(m)) << m;
  for (const char* m : {"cyto3 ", "a/b", "../x", "", "ñ", "a;b", "$(id)"}) EXPECT_FALSE(valid_model(m)) << m;
  // Diameters are plain decimal numbers: an optional sign, digits with a dot allowed at either
  // end, and an optional exponent that needs digits. Blanks, nan, inf, hex and a decimal comma are
  // refused.
  for (const char* d : {"0", "30", "30.5", "-1", "1e2", "+2.5E-3", ".5", "30."}) EXPECT_TRUE(valid_diameter(d)) << d;
  for (const char* d : {"abc", " 30", "30 ", "", "-", ".", "1e", "1e+", "nan", "inf", "0x10", "1,5"})
    EXPECT_FALSE(valid_diameter(d)) << d;
}

TEST(CellposeParams, ArgumentVectorInOrderWithGpuLast) {
  CellposeParams p{"python3", "cyto3", "30.5", false};
  const std::vector<std::string> base = {
      "-m",         "cellpose", "--image_path", "/t/imagen.png", "--pretrained_model", "cyto3",
      "--diameter", "30.5",     "--save_png",   "--no_npy",      "--savedir",          "/t"};
  // The interpreter itself is not in the vector, which starts at -m, and the image and save folder
  // are passed through unchanged.
  EXPECT_EQ(segment_arguments(p, "/t/imagen.png", "/t"), base);
  p.use_gpu = true;
  auto with_gpu = base;
  // --use_gpu goes after --savedir, at the very end.
  with_gpu.push_back("--use_gpu");
  EXPECT_EQ(segment_arguments(p, "/t/imagen.png", "/t"), with_gpu);
}

// Lines end at \n, \r\n or a bare \r, and a final line break adds no empty line. In the mixed case
// the lines are 1, 2, 3, 4, an empty one, 5, 6 and 7, so the last six run from 3 to 7 with the
// empty line kept.
TEST(CellposeText, ErrorTailKeepsTheLastSixLines) {
  const struct {
    const char* name;
    std::string stream;
    std::string tail;
  } cases[] = {
      {"empty", "", ""},
      {"fewer lines", "a\nb\n", "a\nb"},
      {"ten lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "5\n6\n7\n8\n9\n10"},
      {"carriage returns before line feeds go", "a\r\nb\r\n", "a\nb"},
      {"a progress bar redrawn after bare carriage returns", "Error:\n10%\r20%\r30%\r", "Error:\n10%\n20%\n30%"},
      {"mixed ends", "1\r2\n3\r\n4\r\r5\n6\n7", "3\n4\n\n5\n6\n7"},
      {"no final line feed", "1\n2\n3\n4\n5\n6\n7", "2\n3\n4\n5\n6\n7"},
      {"empty lines count", "a\n\n\n\n\n\n\nb", "\n\n\n\n\nb"},
      {"invalid bytes replaced", "x\xff\n", "x\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_tail(c.stream), c.tail);
  }
}

TEST(CellposeText, MaskFileIsTheFirstEntryWithTheEnding) {
  EXPECT_EQ(find_mask_file({"/t/imagen.png", "/t/imagen_cp_masks.png", "/t/otra_cp_masks.png"}),
            std::filesystem::path("/t/imagen_cp_masks.png"));
  // The ending is matched exactly, case included, so the upper-case name and the .bak file both
  // miss.
  EXPECT_EQ(find_mask_file({"/t/imagen.png", "/t/imagen_CP_MASKS.png", "/t/imagen_cp_masks.png.bak"}), std::nullopt);
}

// A hanging child meets a short time-out; every other case a long one, so a
// slow start of Python on a loaded machine is not read as a hang.
void set_timeout_for(bool hangs) { ::setenv("VIRETA_TEST_CELLPOSE_TIMEOUT_MS", hangs ? "6000" : "600000", 1); }

// ---- cellpose_check ---------------------------------------------------------

TEST(CellposeCheck, Answers) {
  // Called through these two links, the fake answers as a Python without Cellpose and as an
  // interpreter that hangs.
  TempDir dir;
  const auto missing = dir.path / "sin-cellpose-python";
  const auto slow = dir.path / "python-lento";
  std::filesystem::create_symlink(kFake, missing);
  std::filesystem::create_symlink(kFake, slow);
  MediaHarness h;
  const struct {
    const char* name;
    Json args;
    bool ok;
    Json answer;
    bool hangs = false;
  } cases[] = {
      {"version printed by the interpreter, trimmed", {{"python", kFake}}, true, "3.1.1.1"},
      {"cellpose missing",
       {{"python", missing.string()}},
       false,
       "Python funciona, pero Cellpose no está instalado (pip install cellpose)"},
      {"no such interpreter",
       {{"python", "/no/such/python"}},
       false,
       "No se encontró Python en «/no/such/python»: No such file or directory"},
      {"a leading blank is part of the program name",
       {{"python", " python3"}},
       false,
       "No se encontró Python en « python3»: No such file or directory"},
      {"no shell reads the name",
       {{"python", "python3 -c 'print(1)'"}},
       false,
       "No se encontró Python en «python3 -c 'print(1)'»: No such file or directory"},
      {"hangs past the time-out", {{"python", slow.string()}}, false, "Python tardó demasiado en responder", true},
      {"a NUL would cut the path short",
       {{"python", kFake + std::string("\0-otro", 6)}},
       false,
       "Ruta inválida: contiene un carácter nulo"},
      {"python is required", Json::object(), false,
       argument_error("cellpose_check", "python", "command cellpose_check missing required key python")},
  };
  // The python value is used exactly as given: it is not trimmed, no shell reads it, and a NUL in
  // it is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_timeout_for(c.hangs);
    const Answer a = h.call("cellpose_check", c.args);
    if (c.ok) {
      ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
      EXPECT_EQ(a.value, c.answer);
    } else {
      ASSERT_EQ(a.kind, Answer::Kind::error);
      EXPECT_EQ(a.error, c.answer.get<std::string>());
    }
  }
  ::unsetenv("VIRETA_TEST_CELLPOSE_TIMEOUT_MS");
}

TEST(CellposeCheck, BlankPythonRunsPython3FromThePath) {
  // A "python3" of our own comes first in PATH and answers a version no real
  // Cellpose has, so the answer proves which program ran, whatever the machine has.
  TempDir dir;
  write_text(dir.path / "python3", "#!/bin/sh\n[ \"$1\" = -c ] && echo '  0.0.0-path  '\n");
  std::filesystem::permissions(dir.path / "python3", std::filesystem::perms::owner_all);
  // The old PATH is kept and put back straight after the call, before any ASSERT could end the
  // test with the changed PATH.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path.string() + ":" + path).c_str(), 1);
  MediaHarness h;
  // A python made only of blanks and a tab runs python3 found through PATH, and the printed
  // version comes back trimmed.
  const Answer a = h.call("cellpose_check", {{"python", "  \t "}});
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  EXPECT_EQ(a.value, "0.0.0-path");
}

// ---- cellpose_segment -------------------------------------------------------

Bytes cells_image() {
  // Three bright blobs on a dark field; two start on the same row.
  return gray_png({
      {0, 0, 0, 0, 0, 0, 0, 0},
      {0, 255, 255, 0, 0, 0, 200, 0},
      {0, 255, 255, 0, 0, 0, 200, 0},
      {0, 0, 0, 0, 0, 0, 0, 0},
      {255, 0, 0, 0, 0, 0, 0, 0},
  });
}

TEST(CellposeSegment, RunsTheInterpreterAndAnswersSortedCells) {
  MediaHarness h;
  const Answer a = h.call_raw("cellpose_segment", cells_image(),
                              {{"x-python", kFake}, {"x-model", "cyto3"}, {"x-diameter", "17.5"}, {"x-gpu", "1"}});
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  // Cells are sorted by row and then by column: the two blobs on row 1 at x 1 and 6, then the
  // single pixel on row 4. The area is the count of lit pixels.
  EXPECT_EQ(a.value, Json::parse(R"({"width":8,"height":5,"cells":[
      {"x":1,"y":1,"w":2,"h":2,"area":4},{"x":6,"y":1,"w":1,"h":2,"area":2},{"x":0,"y":4,"w":1,"h":1,"area":1}]})"));

  // An all-dark image still answers its size, with an empty cell list rather than an error.
  const Answer empty = h.call_raw("cellpose_segment", gray_png({{0, 0, 0}}), {{"x-python", kFake}});
  ASSERT_EQ(empty.kind, Answer::Kind::json) << empty.error;
  EXPECT_EQ(empty.value, Json::parse(R"({"width":3,"height":1,"cells":[]})"));
}

// With the model fake-argv the fake fails and prints its arguments and working folder as JSON
// after the usual error prefix. This helper strips the prefix and parses the rest.
Json argv_seen(MediaHarness& h, Headers headers) {
  headers.emplace_back("x-model", "fake-argv");
  const Answer a = h.call_raw("cellpose_segment", cells_image(), headers);
  EXPECT_EQ(a.kind, Answer::Kind::error);
  const std::string prefix = "Cellpose falló: ";
  EXPECT_TRUE(a.error.starts_with(prefix)) << a.error;
  return Json::parse(a.error.substr(prefix.size()));
}

TEST(CellposeSegment, ArgumentVectorAndPrivateFolder) {
  MediaHarness h;
  const struct {
    const char* name;
    Headers headers;
    std::string diameter;
    bool gpu;
  } cases[] = {
      {"defaults", {{"x-python", kFake}}, "0", false},
      {"diameter passed unchanged", {{"x-python", kFake}, {"x-diameter", "1e2"}}, "1e2", false},
      {"negative diameter", {{"x-python", kFake}, {"x-diameter", "-1"}}, "-1", false},
      {"gpu only for exactly 1", {{"x-python", kFake}, {"x-gpu", "true"}}, "0", false},
      {"gpu on", {{"x-python", kFake}, {"x-gpu", "1"}}, "0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json seen = argv_seen(h, c.headers);
    // The folder the fake ran in is the command's private folder, and both the image path and
    // --savedir point into it.
    const std::filesystem::path dir = seen["cwd"].get<std::string>();
    std::vector<std::string> expected = {"-m",
                                         "cellpose",
                                         "--image_path",
                                         (dir / "imagen.png").string(),
                                         "--pretrained_model",
                                         "fake-argv",
                                         "--diameter",
                                         c.diameter,
                                         "--save_png",
                                         "--no_npy",
                                         "--savedir",
                                         dir.string()};
    // Only the exact text 1 turns the GPU on, so the value true leaves it off.
    if (c.gpu) expected.push_back("--use_gpu");
    EXPECT_EQ(seen["argv"], Json(expected));
    // The private folder sits directly in the system temporary folder.
    EXPECT_EQ(dir.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_FALSE(std::filesystem::exists(dir)) << "the private folder is removed after the answer";
  }
}

TEST(CellposeSegment, AModelFileGoesToCellposeAsOneArgument) {
  MediaHarness h;
  TempDir dir;
  // Blanks, quotes and a semicolon: a shell would split this or run part of it.
  const auto model = dir.path / "mi modelo; 'x'.pth";
  // Percent-encodes every byte except ASCII letters, digits, underscore, dot and hyphen, so the
  // blanks, quotes and semicolon reach the command only through header decoding.
  const auto percent = [](const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += std::isalnum(c) || c == '_' || c == '.' || c == '-' ? std::string(1, static_cast<char>(c)) : hex;
    }
    return out;
  };
  write_text(model, "pesos");
  // An absolute path to an existing file is accepted as the model, where a bare name would have to
  // pass valid_model.
  const Answer a =
      h.call_raw("cellpose_segment", cells_image(), {{"x-python", kFake}, {"x-model", percent(model.string())}});
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  EXPECT_EQ(a.value["cells"].size(), 3u);

  // The same file now holds fake-argv, which makes the fake report its arguments instead of
  // segmenting.
  write_text(model, "fake-argv");
  const Answer seen =
      h.call_raw("cellpose_segment", cells_image(), {{"x-python", kFake}, {"x-model", percent(model.string())}});
  const std::string prefix = "Cellpose falló: ";
  ASSERT_TRUE(seen.error.starts_with(prefix)) << seen.error;
  const Json argv = Json::parse(seen.error.substr(prefix.size()))["argv"];
  ASSERT_GE(argv.size(), 6u);
  EXPECT_EQ(argv[4], "--pretrained_model");
  // The whole path, blanks and all, arrives as the one element after --pretrained_model.
  EXPECT_EQ(argv[5], model.string());
}

TEST(CellposeSegment, HeaderChecksInOrderBeforeAnythingRuns) {
  MediaHarness h;
  TempDir dir;
  const std::string marker = (dir.path / "pwned").string();
  // A JSON call fails on the body whatever its headers say.
  const Answer not_raw = h.call("cellpose_segment", {{"x-model", "a/b"}});
  EXPECT_EQ(not_raw.error, "Se esperaba un cuerpo binario");

  const struct {
    const char* name;
    Headers headers;
    std::string error;
  } cases[] = {
      {"model with a trailing blank",
       {{"x-python", kFake}, {"x-model", "cyto3%20"}},
       "Parámetros de Cellpose inválidos"},
      {"model with a slash", {{"x-python", kFake}, {"x-model", "..%2Fevil"}}, "Parámetros de Cellpose inválidos"},
      {"relative model path", {{"x-python", kFake}, {"x-model", "modelos%2Fmio"}}, "Parámetros de Cellpose inválidos"},
      {"model path that is missing",
       {{"x-python", kFake}, {"x-model", "%2Fno%2Fexiste.pth"}},
       "No se puede leer el modelo de Cellpose «/no/existe.pth»: No such file or directory"},
      {"model path that is a folder",
       {{"x-python", kFake}, {"x-model", "%2Ftmp"}},
       "No se puede leer el modelo de Cellpose «/tmp»: no es un archivo"},
      {"hostile model",
       {{"x-python", kFake}, {"x-model", "x%3Btouch%20" + marker}},
       "Parámetros de Cellpose inválidos"},
      {"diameter abc", {{"x-python", kFake}, {"x-diameter", "abc"}}, "Parámetros de Cellpose inválidos"},
      {"diameter with a leading blank",
       {{"x-python", kFake}, {"x-diameter", "%2030"}},
       "Parámetros de Cellpose inválidos"},
      {"empty diameter", {{"x-python", kFake}, {"x-diameter", ""}}, "Parámetros de Cellpose inválidos"},
      {"python run through no shell",
       {{"x-python", "sh%20-c%20%22touch%20" + marker + "%22"}},
       "No se pudo ejecutar Python: No such file or directory"},
      {"python with a leading blank",
       {{"x-python", "%20" + kFake}},
       "No se pudo ejecutar Python: No such file or directory"},
      {"a NUL would cut the python path short",
       {{"x-python", kFake + "%00-otro"}},
       "Ruta inválida: contiene un carácter nulo"},
  };
  // A model name must pass valid_model. A value with a slash must be an absolute path to an
  // existing regular file, and a relative one is refused as an invalid parameter. The python
  // header is decoded and used as a program path, and %00 is refused before it could cut that path
  // short.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = h.call_raw("cellpose_segment", cells_image(), c.headers);
    EXPECT_EQ(a.error, c.error);
  }
  // No case ran a shell or the hostile text, so the marker file was never created.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(CellposeSegment, FailuresOfTheChild) {
  TempDir dir;
  const auto pidfile = dir.path / "pid";
  ::setenv("FAKE_CELLPOSE_PIDFILE", pidfile.c_str(), 1);
  MediaHarness h;
  const struct {
    const char* name;
    std::string model;
    std::string error;
    bool hangs = false;
  } cases[] = {
      {"crash keeps the last six lines", "fake-crash",
       "Cellpose falló: línea 5\nlínea 6\nlínea 7\nlínea 8\nlínea 9\nlínea 10"},
      {"module missing", "fake-nomodule", "Cellpose falló: " + kFake + ": No module named cellpose"},
      {"no mask written", "fake-nomask", "Cellpose no generó la máscara (¿versión sin --save_png?)"},
      {"hang past the time-out", "fake-hang", "Cellpose tardó más de 15 minutos", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_timeout_for(c.hangs);
    // Each fake model fails in its own way, and the crash prints ten lines of which the last six
    // are kept. The time-out message names 15 minutes even though set_timeout_for shortened the
    // wait for that case.
    const Answer a = h.call_raw("cellpose_segment", cells_image(), {{"x-python", kFake}, {"x-model", c.model}});
    EXPECT_EQ(a.error, c.error);
  }
  // The hanging child was ended, not left behind. On a loaded machine the time-out may
  // come before the child could write its id, so what is looked for is its environment.
  EXPECT_TRUE(no_process_with_environment("FAKE_CELLPOSE_PIDFILE=" + pidfile.string()));
  ::unsetenv("FAKE_CELLPOSE_PIDFILE");
  ::unsetenv("VIRETA_TEST_CELLPOSE_TIMEOUT_MS");
}

}  // namespace
}  // namespace vireta::media
