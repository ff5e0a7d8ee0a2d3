// The editor's entry, loaded by the program once it knows that no editor is
// running to take its command line.
#include "penwick/src/lib/run_editor.h"

const tramsel::base::AssetTable& penwick_page_assets();

extern "C" __attribute__((visibility("default"))) int penwick_editor_main(int argc, char** argv) {
  penwick::run_editor(argc, argv, penwick_page_assets());
}
