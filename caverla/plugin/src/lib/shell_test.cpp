// The shell's own rules: the host parameters and their document binding, the
// persisted fields, the audio hooks (gate, gain, host moves) and the worker's
// request, fold and patch rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "caverla/engine/src/ir/pack.h"
#include "caverla/engine/src/preset/records.h"
#include "caverla/plugin/src/lib/document.h"
#include "caverla/plugin/src/lib/params.h"
#include "caverla/plugin/src/lib/reverb_plugin.h"
#include "caverla/plugin/src/lib/worker.h"
#include "tonewright/engine/src/fx/testing/allocation_counter.h"

namespace caverla {
namespace {

TEST(HostParams, ThirtyThreeInHostOrderWithTheirDefaultsAndCurves) {
  ReverbParams p;
  auto order = p.host_order();
  ASSERT_EQ(order.size(), 33u);
  std::vector<std::string> ids;
  for (auto* param : order) ids.push_back(param->id());
  std::vector<std::string> want = {"master", "l1on", "l2on", "l3on", "l4on", "l1mix", "l2mix", "l3mix", "l4mix"};
  for (const char* k : {"rtime", "rsize", "rpre", "rdamp", "etime", "efb"})
    for (int l = 1; l <= 4; ++l) want.push_back("l" + std::to_string(l) + k);
  EXPECT_EQ(ids, want);
  EXPECT_EQ(order[0]->spec().name, "Master");
  EXPECT_EQ(order[17]->spec().name, "Layer 1 Reverb Pre-delay");
  EXPECT_EQ(order[32]->spec().name, "Layer 4 Echo Feedback");
  EXPECT_EQ(order[0]->text(0), "0 dB");
  struct Default {
    int at;
    float value;
  };
  for (Default d : {Default{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 25}, {6, 30}, {7, 40}, {8, 30}, {9, 2},
                    {13, 64}, {17, 20}, {21, 64}, {25, 0.35f}, {29, 64}})
    EXPECT_FLOAT_EQ(order[std::size_t(d.at)]->plain(), d.value) << ids[std::size_t(d.at)];

  struct Curve {
    const char* id;
    double plain_at_half;
  };
  for (Curve c : {Curve{"l1rtime", 5.7375}, {"l1rpre", 62.875}, {"l1etime", 0.1884375}, {"master", -27}}) {
    auto* param = *std::find_if(order.begin(), order.end(), [&](auto* q) { return q->id() == c.id; });
    EXPECT_NEAR(param->to_plain(0.5), c.plain_at_half, 1e-4) << c.id;
    EXPECT_NEAR(param->to_normalized(c.plain_at_half), 0.5, 1e-5) << c.id;
  }
}

TEST(HostParams, WritingIntoTheDocumentFollowsTheLayersKind) {
  LayerParams layer = LayerParams::default_layer();
  layer.kind = LayerKind::Echo;
  float reverb_mix = layer.reverbMix;
  write_host_value(layer, kMix, 55);
  EXPECT_FLOAT_EQ(layer.echo.mix, 55);
  EXPECT_FLOAT_EQ(layer.reverbMix, reverb_mix);
  layer.kind = LayerKind::Reverb;
  write_host_value(layer, kMix, 140);
  EXPECT_FLOAT_EQ(layer.reverbMix, 100);
  EXPECT_FLOAT_EQ(read_host_value(layer, kMix), 100);

  layer.kind = LayerKind::Ir;
  write_host_value(layer, kReverbTime, 200);
  EXPECT_FLOAT_EQ(layer.reverb.timeS, 90);
  write_host_value(layer, kEchoTime, 0);
  EXPECT_FLOAT_EQ(layer.echo.timeS, 0.001f);
  write_host_value(layer, kPredelay, std::nanf(""));
  EXPECT_TRUE(std::isfinite(layer.reverb.predelayMs));

  write_host_value(layer, kOn, 0.5f);
  EXPECT_TRUE(layer.on);
  // A normalised 0.5 is off, 0.51 on: the switch parameter decides before the value arrives.
  ReverbParams p;
  p.layer_param(1, kOn).set_normalized(0.5);
  EXPECT_EQ(p.slot_value(1, kOn), 0);
  p.layer_param(1, kOn).set_normalized(0.51);
  EXPECT_EQ(p.slot_value(1, kOn), 1);
}

TEST(PersistedFields, SavedAndRestoredFieldByField) {
  ReverbParams p;
  EXPECT_EQ(p.save_fields(), (std::vector<std::pair<std::string, std::string>>{{"patch", "\"\""},
                                                                                {"editor-size", "[1200,864]"}}));
  for (const char* bad : {"[1000]", "[1000,700,1]", "[-5,700]", "big", "[1e3,700]", "[4294967296,1]"}) {
    p.load_fields({{"editor-size", bad}});
    EXPECT_EQ(p.editor_size(), (EditorSize{1200, 864})) << bad;
  }
  p.load_fields({{"editor-size", "[1000, 700]\n"}});
  EXPECT_EQ(p.editor_size(), (EditorSize{1000, 700}));

  p.load_fields({{"patch", "\"{\\\"a\\\":1}\"  "}});
  EXPECT_EQ(p.patch(), "{\"a\":1}");
  p.load_fields({{"patch", "{\"a\":2}"}, {"other", "\"x\""}});
  EXPECT_EQ(p.patch(), "{\"a\":1}");
  p.load_fields({{"editor-size", "[900,600]"}});
  EXPECT_EQ(p.patch(), "{\"a\":1}");
  p.load_fields({{"patch", "\"not a document\""}});
  EXPECT_EQ(p.patch(), "not a document");
  EXPECT_EQ(read_patch_field(patch_field_text("line\n\"q\"\\")), "line\n\"q\"\\");
}

// A plug-in initialised at `rate` with its worker running.
struct Instance {
  using pl_status = tramsel::platform::plugin::ProcessStatus;
  explicit Instance(float rate = 48000) { plugin.initialize_at(rate); }
  ReverbPlugin plugin;
  std::vector<float> left, right;
  pl_status run(std::uint32_t n, float value) {
    left.assign(n, value);
    right.assign(n, value);
    return plugin.process_block(left.data(), right.data(), n, 120);
  }
};

TEST(AudioHooks, InitialiseSetsTheRateDependentValues) {
  struct Row {
    float rate;
    std::uint32_t interval, tail;
  };
  for (Row r : {Row{48000, 1600, 144000}, {44100, 1470, 132300}}) {
    Instance i(r.rate);
    EXPECT_EQ(i.plugin.meter_interval(), r.interval);
    EXPECT_EQ(i.plugin.tail_limit(), r.tail);
    EXPECT_NEAR(i.plugin.gain_coefficient(), 1 - std::exp(-1 / (0.01 * r.rate)), 1e-7);
  }
  // An empty "patch" becomes the first factory preset, written back as the stored text.
  Instance i;
  EXPECT_FALSE(i.plugin.params().patch().empty());
  EXPECT_EQ(Preset::from_json(i.plugin.params().patch()).preset->name, first_factory_preset().name);
}

TEST(AudioHooks, UninitialisedBlocksPassUnchangedWithTheError) {
  ReverbPlugin p;
  std::vector<float> l(64, 0.25f), r(64, -0.25f);
  EXPECT_EQ(p.process_block(l.data(), r.data(), 64, 120), tramsel::platform::plugin::ProcessStatus::Error);
  EXPECT_EQ(l[10], 0.25f);
  EXPECT_EQ(r[63], -0.25f);
}

TEST(AudioHooks, TheGateClosesThreeSecondsAfterTheTailAndOpensOnInput) {
  Instance i;
  i.run(512, 0.5f);
  EXPECT_EQ(i.plugin.quiet_samples(), 0u);
  // Silence until the tail has died and three more seconds have passed.
  std::uint32_t blocks = 0;
  while (i.plugin.quiet_samples() < i.plugin.tail_limit() && blocks < 48000 * 120 / 512) {
    i.run(512, 0);
    ++blocks;
  }
  ASSERT_GE(i.plugin.quiet_samples(), i.plugin.tail_limit());
  std::uint32_t quiet = i.plugin.quiet_samples();
  i.run(512, 0);
  EXPECT_EQ(i.plugin.quiet_samples(), quiet);  // the engine did not run
  for (float v : i.left) EXPECT_EQ(v, 0.0f);
  i.run(64, 1e-6f);  // not silent: it runs and counts again
  EXPECT_EQ(i.plugin.quiet_samples(), 0u);
  i.plugin.reset();
  EXPECT_EQ(i.plugin.quiet_samples(), 0u);
}

// Nobody reads the analyser's frame while no panel shows, so it is not
// worked out; a panel that opens later sees its levels rise from nothing,
// and once it closes the frame stays as it was.
TEST(AudioHooks, TheAnalyserRunsOnlyWhileAPanelShows) {
  Instance closed, open, late;
  const auto showing = panel_showing(open.plugin.worker()->shared());
  auto frame = [](Instance& i) {
    std::lock_guard lock(i.plugin.shared().spectrum_lock);
    return i.plugin.shared().spectrum_frame;
  };
  std::vector<float> opened_frame;
  std::shared_ptr<void> late_showing;
  for (int block = 0; block < 100; ++block) {
    if (block == 60) late_showing = panel_showing(late.plugin.worker()->shared());
    for (Instance* i : {&closed, &open, &late}) i->run(256, block % 7 == 0 ? 0.5f : -0.25f);
    if (block == 60) opened_frame = frame(late);
  }
  EXPECT_TRUE(frame(closed).empty());
  const std::vector<float> seen = frame(open);
  ASSERT_EQ(seen.size(), 1024u);
  EXPECT_GT(*std::max_element(seen.begin(), seen.end()), 0.5f);
  EXPECT_TRUE(opened_frame.empty());  // the block that opened it had no frame due yet
  const std::vector<float> after = frame(late);
  ASSERT_EQ(after.size(), 1024u);
  // Risen from nothing over a few frames, the late panel's levels are below the others'.
  float below = 0.0f;
  for (std::size_t k = 0; k < seen.size(); ++k) below = std::max(below, seen[k] - after[k]);
  EXPECT_GT(below, 0.0f);
  EXPECT_EQ(open.plugin.shared().panels_showing.load(), 1u);
  late_showing.reset();
  EXPECT_EQ(late.plugin.shared().panels_showing.load(), 0u);
  for (int block = 0; block < 20; ++block) late.run(256, 0.5f);
  EXPECT_EQ(frame(late), after);  // closed again: the frame stays as it was
}

TEST(AudioHooks, MasterAtItsFloorSilencesAndHostMovesReachTheDocument) {
  Instance i;
  i.plugin.params().master.set_plain(-60);
  for (int b = 0; b < 100; ++b) i.run(480, 0.5f);
  for (float v : i.left) EXPECT_LT(std::fabs(v), 1e-6f);

  // Layer 2 made an echo layer by the panel; the host then moves its mix.
  Preset doc = i.plugin.audio_document();
  doc.layers[1].kind = LayerKind::Echo;
  store_document(*i.plugin.worker(), doc);
  float reverb_mix = doc.layers[1].reverbMix;
  i.plugin.params().layer_param(1, kMix).set_plain(42);
  i.run(64, 0);
  EXPECT_EQ(i.plugin.audio_document().layers[1].kind, LayerKind::Echo);
  EXPECT_FLOAT_EQ(i.plugin.audio_document().layers[1].echo.mix, 42);
  EXPECT_FLOAT_EQ(i.plugin.audio_document().layers[1].reverbMix, reverb_mix);

  // The worker folds the move into the stored text at one of its 40 ms wake-ups; a busy machine may
  // delay it, and an earlier wake-up may store the panel's document first, so wait for the value itself.
  auto stored_mix = [&] {
    auto stored = Preset::from_json(i.plugin.params().patch());
    return stored ? stored.preset->layers[1].echo.mix : -1.0f;
  };
  for (int wait = 0; wait < 1000 && stored_mix() != 42; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FLOAT_EQ(stored_mix(), 42);
}

TEST(AudioHooks, LayersHoldOnlyTheirDocumentsKindsAndTheWorkerBringsTheRest) {
  ReverbPlugin p;
  Preset doc = Preset::default_preset();
  const LayerKind kinds[4] = {LayerKind::Reverb, LayerKind::Echo, LayerKind::L480, LayerKind::Ir};
  for (std::size_t i = 0; i < 4; ++i) doc.layers[i].kind = kinds[i];
  p.params().set_patch(doc.to_json());
  p.initialize_at(48000);
  const unsigned ir = layer::kind_bit(LayerKind::Ir);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(p.engine()->layer(int(i)).kinds(), layer::kind_bit(kinds[i]) | ir) << i;

  // The panel makes layer 1 a P80: the worker builds one, and the audio side
  // takes it at a block without allocating; until then layer 1 plays on.
  doc.layers[0].on = true;
  doc.layers[0].kind = LayerKind::P80;
  store_document(*p.worker(), doc);
  p.worker()->wait_for_impulses();
  std::vector<float> l(64, 0.1f), r(64, 0.1f);
  {
    // Held, the worker frees nothing meanwhile, so the count is the audio side's alone.
    std::lock_guard hold(p.shared().retired_lock);
    tonewright::fx::testing::AllocationWatch watch;
    for (int b = 0; b < 40; ++b) p.process_block(l.data(), r.data(), 64, 120);
    EXPECT_EQ(watch.count(), 0u);
  }
  EXPECT_EQ(p.engine()->layer(0).kinds(), layer::kind_bit(LayerKind::Reverb) | layer::kind_bit(LayerKind::P80) | ir);
  EXPECT_EQ(p.engine()->layer(0).current_kind(), LayerKind::P80);
  // Asked again, or back for a kind it holds, nothing more is built.
  store_document(*p.worker(), doc);
  doc.layers[0].kind = LayerKind::Reverb;
  store_document(*p.worker(), doc);
  EXPECT_EQ(p.worker()->queued_jobs(), 0u);

  // A new rate starts over from the stored document's kinds.
  p.initialize_at(44100);
  EXPECT_EQ(p.engine()->layer(0).kinds(), layer::kind_bit(LayerKind::Reverb) | ir);
  EXPECT_EQ(p.engine()->layer(2).kinds(), layer::kind_bit(LayerKind::L480) | ir);
}

// A host move as the audio side reports it: the parameter's value, its flag, then the global flag.
void host_move(SharedState& shared, int layer, int slot, float v) {
  shared.params->layer_param(layer, slot).set_plain(v);
  const std::size_t at = std::size_t(layer * kSlotsPerLayer + slot);
  shared.host_values[at].store(shared.params->slot_value(layer, slot));
  shared.host_value_flags[at].store(1);
  shared.host_changed.store(1);
}

TEST(Worker, FoldWritesOnlyRealChanges) {
  auto params = std::make_shared<ReverbParams>();
  SharedState shared(params);
  Preset doc = Preset::default_preset();
  params->set_patch(doc.to_json());
  std::string before = params->patch();
  // The host set layer 1's mix to the value already stored.
  host_move(shared, 0, kMix, kind_mix(doc.layers[0]));
  EXPECT_FALSE(fold_host_changes(shared));
  EXPECT_EQ(params->patch(), before);
  EXPECT_EQ(shared.host_value_flags[kMix].load(), 0);

  host_move(shared, 3, kEchoFeedback, 500);
  host_move(shared, 2, kOn, 0.51f);
  EXPECT_TRUE(fold_host_changes(shared));
  auto folded = Preset::from_json(params->patch());
  ASSERT_TRUE(folded);
  EXPECT_FLOAT_EQ(folded.preset->layers[3].echo.feedback, 128);
  EXPECT_TRUE(folded.preset->layers[2].on);
}

TEST(Worker, FoldLeavesAPanelEditToTheEchoThatFollowsIt) {
  auto params = std::make_shared<ReverbParams>();
  SharedState shared(params);
  const std::size_t at = std::size_t(0 * kSlotsPerLayer + kEchoFeedback);
  auto stored_feedback = [&] { return Preset::from_json(params->patch()).preset->layers[0].echo.feedback; };
  Preset doc = Preset::default_preset();
  doc.layers[0].echo.feedback = 89.6f;
  params->set_patch(doc.to_json());
  // The audio side reported the parameter at the panel's step 89.6, and the
  // panel's next step, 96, was stored and the parameter moved before the fold.
  host_move(shared, 0, kEchoFeedback, 89.6f);
  doc.layers[0].echo.feedback = 96;
  params->set_patch(doc.to_json());
  params->layer_param(0, kEchoFeedback).set_plain(96);
  EXPECT_FALSE(fold_host_changes(shared));
  EXPECT_FLOAT_EQ(stored_feedback(), 96);
  // Kept for a later look, until the audio side reports the value the parameter holds.
  EXPECT_EQ(shared.host_value_flags[at].load(), 1);
  EXPECT_EQ(shared.host_changed.load(), 1);
  host_move(shared, 0, kEchoFeedback, 96);
  const std::uint32_t generation = shared.document_generation.load();
  shared.host_changed.store(0);  // taken, as the worker's loop does
  EXPECT_FALSE(fold_host_changes(shared));
  EXPECT_EQ(shared.host_value_flags[at].load(), 0);
  EXPECT_EQ(shared.host_changed.load(), 0);
  EXPECT_EQ(shared.document_generation.load(), generation);

  // While a panel edit moves the parameters, nothing is folded, not even a
  // value the parameter holds; afterwards it is.
  host_move(shared, 0, kEchoFeedback, 20);
  {
    PanelMove moving(shared);
    EXPECT_FALSE(fold_host_changes(shared));
    EXPECT_FLOAT_EQ(stored_feedback(), 96);
  }
  EXPECT_TRUE(fold_host_changes(shared));
  EXPECT_FLOAT_EQ(stored_feedback(), 20);
  EXPECT_EQ(shared.document_generation.load(), generation + 1);
}

TEST(Worker, LoadKeysChangeOnlyWithTheReferenceAndTrimming) {
  LayerParams layer = LayerParams::default_layer();
  layer.kind = LayerKind::Ir;
  layer.irRef = "Halls/Big Hall";
  std::string key = load_key(layer);
  for (auto edit : {+[](LayerParams& l) { l.ir.mix = 3; }, +[](LayerParams& l) { l.ir.level = -4; },
                    +[](LayerParams& l) { l.ir.lowCut = 80; }, +[](LayerParams& l) { l.ir.highCut = 9000; },
                    +[](LayerParams& l) { l.ir.delay = 12; }, +[](LayerParams& l) { l.ir.width = 10; }}) {
    LayerParams changed = layer;
    edit(changed);
    EXPECT_EQ(load_key(changed), key);
  }
  for (auto edit : {+[](LayerParams& l) { l.ir.start = 10; }, +[](LayerParams& l) { l.ir.length = 80; },
                    +[](LayerParams& l) { l.ir.fade = 5; }, +[](LayerParams& l) { l.ir.reverse = true; },
                    +[](LayerParams& l) { l.irRef = "Halls/Small Hall"; }}) {
    LayerParams changed = layer;
    edit(changed);
    EXPECT_NE(load_key(changed), key);
  }
  IrSettings s;
  s.start = 10;
  s.length = 80;
  s.fade = 5;
  EXPECT_EQ(ir_settings_key(s), "10.0/80.0/5.0/false");
  EXPECT_EQ(ir_settings_key(IrSettings{}), "");

  // Switching a layer away from "ir" and back requests nothing again.
  auto params = std::make_shared<ReverbParams>();
  auto worker = std::make_shared<WorkerHandle>(std::make_shared<SharedState>(params));
  // Stopped first: the reference names no impulse, and a worker that ran the
  // load would forget the key as a failed load does, whenever it got to it.
  worker->shutdown();
  Preset doc = Preset::default_preset();
  doc.layers[0] = layer;
  request_ir_loads(*worker, doc);
  EXPECT_EQ(worker->shared()->last_load_keys[0], key);
  doc.layers[0].kind = LayerKind::Reverb;
  request_ir_loads(*worker, doc);
  EXPECT_EQ(worker->shared()->last_load_keys[0], key);
  EXPECT_FALSE(worker->running());
}

TEST(Worker, ImpulseLoadsReachTheResponseListAndFailuresAreKept) {
  auto params = std::make_shared<ReverbParams>();
  auto shared = std::make_shared<SharedState>(params);
  DecodedCache cache;
  LoadImpulse job;
  job.irRef = "   ";
  job.layer = 1;
  run_worker_job(*shared, cache, job);
  std::array<std::uint32_t, 4> seen{};
  auto responses = take_ir_responses(*shared, seen);
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].first, 1u);
  EXPECT_TRUE(responses[0].second.empty());
  EXPECT_TRUE(take_ir_responses(*shared, seen).empty());

  job.irRef = "No Such Impulse Anywhere";
  job.layer = 2;
  testing::internal::CaptureStderr();
  run_worker_job(*shared, cache, job);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Caverla: "), std::string::npos);
  EXPECT_NE(err.find("; layer 3 keeps its previous response"), std::string::npos);
  EXPECT_TRUE(take_ir_responses(*shared, seen).empty());
  std::array<std::uint32_t, 4> failures_seen{};
  auto failures = take_ir_failures(*shared, failures_seen);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].first, 2u);
  EXPECT_FALSE(failures[0].second.empty());

  // A job stamped before the last initialise is dropped.
  shared->load_generation.store(5);
  job.irRef = "";
  job.load_generation = 4;
  run_worker_job(*shared, cache, job);
  EXPECT_TRUE(take_ir_responses(*shared, seen).empty());
}

TEST(Worker, PatchTextsThatDoNotReadGiveTheFirstPresetAndSaySo) {
  testing::internal::CaptureStderr();
  Preset empty = patch_from_text("  \n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(empty.name, first_factory_preset().name);
  testing::internal::CaptureStderr();
  Preset junk = patch_from_text("{\"format\":");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Caverla: the patch document could not be read; starting from the first preset\n");
  EXPECT_EQ(junk.name, empty.name);
  PatchRead read = read_patch("{\"format\":");
  EXPECT_FALSE(read.error.empty());
  EXPECT_FALSE(read.empty);
}

TEST(Worker, AWaitingWriteOutOrKindPreparationStandsForEveryLaterOneAndCloseDropsTheQueue) {
  JobQueue queue;
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(queue.send(WriteFactoryPresets{}));
    EXPECT_TRUE(queue.send(PrepareKinds{}));
  }
  EXPECT_TRUE(queue.send(LoadImpulse{"a", {}, 0, 1}));
  EXPECT_TRUE(queue.send(LoadImpulse{"b", {}, 0, 1}));
  EXPECT_EQ(queue.queued(), 4u);
  // Once the waiting one is taken, the next request queues again.
  ASSERT_TRUE(queue.try_receive());
  EXPECT_TRUE(queue.send(WriteFactoryPresets{}));
  EXPECT_EQ(queue.queued(), 4u);
  queue.close();
  EXPECT_FALSE(queue.send(WriteFactoryPresets{}));
  EXPECT_FALSE(queue.receive(0));
  EXPECT_FALSE(queue.try_receive());
}

TEST(Worker, AHundredStateLoadsLeaveAtMostOneWriteOutWaiting) {
  ReverbPlugin p;
  p.initialize_at(48000);
  auto fields = p.save_state_fields();
  {
    // The worker stops at its next pass over the retired list, so whatever the
    // state loads post stays queued.
    std::lock_guard hold(p.shared().retired_lock);
    for (int i = 0; i < 100; ++i) {
      p.load_state_fields(fields);
      p.initialize_at(48000);
    }
    EXPECT_LE(p.worker()->queued_jobs(), 1u);
  }
}

TEST(Worker, OwnedThreadIsJoinedWhenTheInstanceGoes) {
  std::weak_ptr<SharedState> shared;
  {
    ReverbPlugin p;
    p.initialize_at(48000);
    shared = p.worker()->shared();
    EXPECT_TRUE(p.worker()->running());
  }
  // Nothing of the worker outlives the instance.
  EXPECT_TRUE(shared.expired());
}

TEST(Worker, TheOfflineWaitEndsOnceTheImpulsesAskedForAreReadyToInstall) {
  const ir::IrPack* pack = ir::factory_pack();
  ASSERT_TRUE(pack && pack->entry(0) && pack->entry(1));
  ReverbPlugin p;
  p.initialize_at(48000);
  Preset doc = Preset::default_preset();
  for (std::uint32_t i : {0u, 2u}) {
    doc.layers[i].on = true;
    doc.layers[i].kind = LayerKind::Ir;
    doc.layers[i].irRef = "factory:" + pack->entry(i / 2)->name;
  }
  doc.layers[3].on = true;
  doc.layers[3].kind = LayerKind::Ir;
  doc.layers[3].irRef = "No Such Impulse Anywhere";
  testing::internal::CaptureStderr();
  store_document(*p.worker(), doc);
  p.worker()->wait_for_impulses();
  testing::internal::GetCapturedStderr();
  SharedState& shared = p.shared();
  {
    std::lock_guard lock(shared.install_lock);
    ASSERT_EQ(shared.install_queue.size(), 2u);
    for (const ImpulseInstall& install : shared.install_queue) EXPECT_TRUE(install.impulse);
  }
  // The failed load is finished too: its failure is already told.
  std::array<std::uint32_t, 4> seen{};
  auto failures = take_ir_failures(shared, seen);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].first, 3u);
  // A worker stopped with loads still queued leaves no one waiting.
  std::swap(doc.layers[0].irRef, doc.layers[2].irRef);
  store_document(*p.worker(), doc);
  p.worker()->shutdown();
  p.worker()->wait_for_impulses();
}

}  // namespace
}  // namespace caverla
