// Plug-ins in the real program: a game copies shared objects into its
// folder, loads a layer and calls an exec_dll plug-in from its define block.
// That the plug-ins load at all shows the executable exports every function
// they call: they are loaded with every symbol bound at once.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace velm::test {
namespace {

std::string PluginBytes(const std::string& plugin) {
  return ReadFile(std::string(VELM_TEST_PLUGIN_DIR) + "/" + plugin + ".so");
}

TEST(PluginScript, TheDefineBlockLoadsALayerAndCallsAnExecPlugIn) {
  TempDir game;
  // layer.dll is a Windows DLL; the shared object beside it is the one loaded.
  game.Write("layer.dll", std::string("MZ\x90\0", 4) + std::string(60, '\0'));
  game.Write("layer.so", PluginBytes("layer"));
  game.Write("exec.dll", PluginBytes("exec"));
  game.Write("0.txt", Sjis(";mode320\n"
                           "*define\n"
                           "setlayer 0,50,\"layer.dll/1,2,3\"\n"
                           "exec_dll \"exec.dll/size\"\n"
                           "game\n"
                           "*start\n"
                           "getret $1\n"
                           "`$1\n"
                           "layermessage 0,\"params\"\n"
                           "getret $2\n"
                           "`$2\n"
                           "layermessage 0,\"count\"\n"
                           "getret $3\n"
                           "`$3\n"
                           "exec_dll \"exec.dll/sprite 3\"\n"
                           "getret $4\n"
                           "`$4\n"
                           "end\n"));
  RunOptions options;
  options.wallSeconds = 30;
  const RunResult r = RunVelm(game.path(), options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "[text] `320 240 240 1\n"
            "[text] `1,2,3\n"
            "[text] `i1 f0 t0 d0 m2\n"
            "[text] `1 0 0 1 1\n");
}

TEST(PluginScript, AMissingExecPlugInIsTheScriptsError) {
  TempDir game;
  game.Write("exec.dll", std::string("MZ\x90\0", 4) + std::string(60, '\0'));
  game.Write("0.txt", Sjis(";mode320\n*define\nexec_dll \"exec.dll/size\"\ngame\n*start\nend\n"));
  const RunResult r = RunVelm(game.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("exec.dll is a Windows DLL and no exec.so lies beside it"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[message box] エラー\nexec_dllへのDLL指定が不正です\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velm::test
