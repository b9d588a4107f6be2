// The --scene reader on any text: it answers a scene or one message that
// names the file, never both and never neither. An accepted scene then
// renders frames of a few sizes at a few times, and every node is placed
// through the filter as a plug-in would, without trouble.
#include <cstdint>
#include <string>

#include "filter/mirror_filter.h"
#include "host/runner/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::unique_ptr<zarn::host::SceneFile> scene = zarn::host::SceneFile::Parse(text, "scene.json", error);
  if (!scene) {
    if (error.rfind("scene.json", 0) != 0) __builtin_trap();
    return 0;
  }
  if (!error.empty()) __builtin_trap();

  const int sizes[][2] = {{1, 1}, {320, 180}, {7, 4000}};
  const int times[] = {0, 3, -1, 2147483647};
  for (const auto& wh : sizes) {
    for (int time : times) {
      std::unique_ptr<RenderInfo> info = scene->RenderInfoFor(wh[0], wh[1], time, error);
      if (!info) {
        if (error.rfind("scene.json", 0) != 0) __builtin_trap();
        error.clear();
        continue;
      }
      auto storage = MemoryStorage::Create(2, 2);
      if (!storage) continue;
      storage->SetRenderInfo(info.get());
      Bitmap bitmap(std::move(storage));
      MirrorFilter filter;
      filter.SetSource(&bitmap);
      filter.SetHostInterface(&scene->Nodes());
      for (const std::string& name : scene->Nodes().NodeNames()) {
        int x = 7, y = 9;
        float depth = 3.0f;
        if (!filter.NodeToScreen(name.c_str(), x, y) && (x != 7 || y != 9)) __builtin_trap();
        if (!filter.NodeDepth(name.c_str(), depth) && depth != 3.0f) __builtin_trap();
      }
    }
  }
  return 0;
}
