/*
 * Checks the path from hardware names and sizes to the answer whether a PC can run a game. Names
 * are turned into tiers, get_pc_specs gathers them with memory and disk figures, check_specs
 * compares the result with a catalogue entry and builds a Json verdict, and summary_text puts that
 * into words. The tier, name and verdict tests call these functions directly with made-up input;
 * the GameAdvisorSpecs tests run the advisor over fakes and move its clock by hand.
 */
#include "assistant/game_advisor.h"

#include <gtest/gtest.h>

#include "fakes/fake_hardware_facts.h"
#include "fakes/fake_metrics_source.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_system_probe.h"

namespace tavro::assistant {
namespace {

// Processor and adapter names of real machines, old and new, desktops and laptops, as the
// system reports them (processors from /proc/cpuinfo, adapters from the PCI ID list or as
// another system names them).
struct Machine {
  const char* cpu;
  int cpu_tier;
  const char* gpu;
  int gpu_tier;
  // What the name rules conclude, not a fact about the card. A name they don't recognise gets tier
  // 3 and false, as the Matrox and Microsoft adapters do.
  bool discrete;
};

TEST(GameAdvisorTiers, RealMachines) {
  const Machine machines[] = {
      {"AMD Ryzen 7 5800X 8-Core Processor", 8, "NVIDIA Corporation GA104 [GeForce RTX 3070]", 8, true},
      {"Intel(R) Core(TM) i9-13900K", 10, "NVIDIA Corporation AD103 [GeForce RTX 4080]", 10, true},
      {"Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz", 6, "Intel Corporation UHD Graphics 620", 1, false},
      {"Intel(R) Core(TM) i7-7700K CPU @ 4.20GHz", 6, "NVIDIA Corporation GP104 [GeForce GTX 1070]", 4, true},
      {"11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz", 5, "Intel Corporation TigerLake-LP GT2 [Iris Xe Graphics]", 3,
       false},
      {"Intel(R) Celeron(R) N4020 CPU @ 1.10GHz", 2, "Intel Corporation GeminiLake [UHD Graphics 600]", 1, false},
      {"AMD Ryzen 5 3600 6-Core Processor", 6,
       "Advanced Micro Devices, Inc. [AMD/ATI] Navi 10 [Radeon RX 5600 OEM/5600 XT / 5700/5700 XT]", 6, true},
      {"AMD Ryzen 9 7950X 16-Core Processor", 10,
       "Advanced Micro Devices, Inc. [AMD/ATI] Navi 31 [Radeon RX 7900 XT/7900 XTX/7900M]", 10, true},
      {"AMD Ryzen 7 5700U with Radeon Graphics", 8, "AMD Radeon(TM) Graphics", 2, false},
      {"AMD Ryzen 5 2600 Six-Core Processor", 5, "NVIDIA Corporation TU116 [GeForce GTX 1660 SUPER]", 5, true},
      {"Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz", 3, "NVIDIA Corporation GK106 [GeForce GTX 660]", 2, true},
      {"Intel(R) Core(TM) i3-10100 CPU @ 3.60GHz", 2, "Intel Corporation CometLake-S GT2 [UHD Graphics 630]", 1, false},
      {"Intel(R) Core(TM) i7-12700H", 8, "NVIDIA Corporation GA106M [GeForce RTX 3060 Mobile / Max-Q]", 7, true},
      {"12th Gen Intel(R) Core(TM) i7-1255U", 7, "Intel Corporation Alder Lake-UP3 GT2 [Iris Xe Graphics]", 3, false},
      {"Intel(R) Core(TM)2 Duo CPU     E8400  @ 3.00GHz", 4, "NVIDIA Corporation G92 [GeForce 9800 GT]", 3, false},
      {"Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz", 8, "Matrox Electronics Systems Ltd. G200eR2", 3, false},
      {"AMD Ryzen Threadripper 3970X 32-Core Processor", 8, "NVIDIA Corporation GA102 [GeForce RTX 3090]", 8, true},
      {"Intel(R) Pentium(R) Silver N5000 CPU @ 1.10GHz", 2, "Intel Corporation GeminiLake [UHD Graphics 605]", 1, false},
      {"Intel(R) Atom(TM) x5-Z8350  CPU @ 1.44GHz", 2,
       "Intel Corporation Atom/Celeron/Pentium Processor x5-E8000/J3xxx/N3xxx Integrated Graphics Controller", 2, false},
      {"AMD Ryzen 5 7600X 6-Core Processor", 7, "NVIDIA Corporation AD106 [GeForce RTX 4060 Ti]", 8, true},
      {"AMD Athlon Silver 3050U with Radeon Graphics", 4, "AMD Radeon(TM) Vega 8 Graphics", 2, false},
      {"Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz", 4, "NVIDIA Corporation GP108M [GeForce MX150]", 3, false},
      {"AMD Ryzen 3 3200G with Radeon Vega Graphics", 4, "Advanced Micro Devices, Inc. [AMD/ATI] Picasso/Raven 2", 3,
       false},
      {"Intel(R) Core(TM) i5-2500K CPU @ 3.30GHz", 4,
       "Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]", 4, true},
      {"Intel(R) Core(TM) i7 CPU         920  @ 2.67GHz", 4, "NVIDIA Corporation GF100 [GeForce GTX 480]", 2, true},
      {"Intel(R) Core(TM) i7-920 CPU @ 2.67GHz", 6, "Microsoft Basic Display Adapter", 3, false},
      {"", 4, "", 0, false},
  };
  for (const Machine& m : machines) {
    // A processor the rules can't place gets 4, as the empty name does. Spelling matters: i7-920
    // gives 6, while the older form with CPU between i7 and 920 gives 4.
    EXPECT_EQ(_cpu_tier(m.cpu), m.cpu_tier) << m.cpu;
    const GpuTier gpu = _gpu_tier(m.gpu);
    // An empty adapter name gives 0, unlike an unknown one, which gives 3.
    EXPECT_EQ(gpu.tier, m.gpu_tier) << m.gpu;
    EXPECT_EQ(gpu.discrete, m.discrete) << m.gpu;
  }
}

TEST(GameAdvisorTiers, ModelNumberRows) {
  // One series can span tiers: RTX 2060 is 6 and RTX 2080 is 7, the latter found even with no
  // space after RTX.
  const std::pair<const char*, int> adapters[] = {
      {"NVIDIA GeForce RTX 4070", 9},      {"NVIDIA GeForce GTX 1650", 4},   {"NVIDIA GeForce RTX 3050", 7},
      {"NVIDIA GeForce RTX 2060", 6},      {"NVIDIA GeForce RTX 4090", 10},  {"NVIDIA GeForce GTX 1050 Ti", 3},
      {"NVIDIA GeForce GTX 960", 2},       {"NVIDIA GeForce RTX2080", 7},    {"AMD Radeon RX 7600", 9},
      {"AMD Radeon RX 6500 XT", 7},        {"AMD Radeon RX 6700 XT", 8},     {"AMD Radeon RX 550", 4},
      {"Intel(R) Iris(R) Xe Graphics", 3}, {"Intel(R) UHD Graphics 620", 1}, {"Intel(R) HD Graphics 520", 1},
      {"Intel(R) Arc(TM) A770 Graphics", 2},
  };
  // Only the tier is compared here; the discrete flag is covered by the machines above.
  for (const auto& [name, tier] : adapters) EXPECT_EQ(_gpu_tier(name).tier, tier) << name;
}

TEST(GameAdvisorNames, ExtractAndResolve) {
  // When a question phrase is recognised, the title comes back in lower case without the words
  // around it; otherwise the message itself is kept with its capitals, as with Palworld. Outer
  // quotes and punctuation go, but the apostrophe inside baldur's stays.
  const std::pair<const char*, const char*> extracted[] = {
      {"can my pc run valorant?", "valorant"},
      {"will cyberpunk work on my laptop", "cyberpunk"},
      {"specs for fortnite", "fortnite"},
      {"i'm going to play elden ring, is this ok?", "elden ring"},
      {"Is my laptop good to run Baldur's Gate 3?!", "baldur's gate 3"},
      {"hey, can this machine handle \"Stardew Valley\"", "stardew valley"},
      {"Palworld", "Palworld"},
      {"  'Tekken 8'?  ", "Tekken 8"},
      {"", ""},
  };
  for (const auto& [message, title] : extracted) EXPECT_EQ(extract_name(message), title) << message;

  // A query may be shorter than the key, as "monster hunter" is, or longer, as "the witcher 3 wild
  // hunt" is. Case, extra spaces and closing punctuation don't matter. The two-letter cs gives no
  // match rather than a guess, though the three-letter gta does match.
  const std::pair<const char*, std::optional<std::string>> resolved[] = {
      {"monster hunter", "monster hunter wilds"},
      {"gta", "gta v"},
      {"cs", std::nullopt},
      {"cyberpunk", "cyberpunk 2077"},
      {"  Elden   Ring!! ", "elden ring"},
      {"BG3", "baldur's gate 3"},
      {"the witcher 3 wild hunt", "the witcher 3"},
      {"ff14", "final fantasy xiv"},
      {"zzz", "zenless zone zero"},
      {"1234", std::nullopt},
      {"エルデンリング", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [query, key] : resolved) EXPECT_EQ(resolve_name(query), key) << query;
}

// The tiers are passed in rather than worked out from the names, so a test can pair a name with a
// tier of its choice, as the laptop below does.
PcSpecs specs(std::string cpu, int cpu_tier, std::string gpu, int gpu_tier, bool discrete, int ram, int free) {
  PcSpecs s;
  s.cpu_name = std::move(cpu);
  s.cpu_tier = cpu_tier;
  s.gpu_name = std::move(gpu);
  s.gpu_tier = gpu_tier;
  s.gpu_discrete = discrete;
  s.ram_gb = ram;
  s.disk_free_gb = free;
  return s;
}

// Clears the valorant entry in each respect; the verdict tests copy it and lower some figures to
// reach the other outcomes.
PcSpecs gaming_pc() { return specs("AMD Ryzen 7 5800X 8-Core Processor", 8, "NVIDIA GeForce RTX 3070", 8, true, 32, 500); }

TEST(GameAdvisorVerdict, EachKindWithItsTexts) {
  const Json pass = check_specs("valorant", gaming_pc());
  EXPECT_EQ(pass["verdict"], "pass");
  // A pass has no bottleneck, and the value is then null rather than an empty string.
  EXPECT_TRUE(pass["bottleneck"].is_null());
  // The lines come in a fixed order: processor, memory, graphics, disk. Later checks by index rely
  // on it.
  EXPECT_EQ(pass["ok"], Json::array({"CPU is comfortably above the minimum", "RAM headroom OK (32 GB)",
                                     "GPU OK (NVIDIA GeForce RTX 3070)", "Disk OK (500 GB free, needs 30 GB)"}));
  // The summary of a pass shows only the first two of the four lines.
  EXPECT_EQ(summary_text(pass),
            "✅ Your PC can run **Valorant**.\n• CPU is comfortably above the minimum\n• RAM headroom OK (32 GB)");

  PcSpecs tight = gaming_pc();
  tight.ram_gb = 16;  // the requirement itself: a margin
  // Tiers equal to the minimum don't count as tight: they go to ok with a warning about settings,
  // and memory alone makes the verdict borderline.
  tight.cpu_tier = 6;
  tight.gpu_tier = 5;
  const Json borderline = check_specs("Starfield", tight);
  // The reply carries the catalogue key, not the title as it was typed.
  EXPECT_EQ(borderline["name"], "starfield");
  EXPECT_EQ(borderline["verdict"], "borderline");
  EXPECT_EQ(borderline["bottleneck"], "ram");
  EXPECT_EQ(borderline["margins"], Json::array({"16 GB RAM — tight, close background apps"}));
  EXPECT_EQ(borderline["ok"][0], "CPU meets minimum — expect low/medium settings");
  EXPECT_EQ(borderline["ok"][1], "GPU meets minimum — expect low settings");
  EXPECT_EQ(summary_text(borderline),
            "⚠️ **Starfield** will run but it's tight.\n• 16 GB RAM — tight, close background apps");
  // 2 GB over the required 16 is enough to leave the tight range, with both tiers still at the
  // minimum.
  tight.ram_gb = 18;
  EXPECT_EQ(check_specs("starfield", tight)["verdict"], "pass");

  // Graphics tier 9 does not help here: palworld asks for a discrete adapter and this one is
  // integrated, so the graphics check still fails.
  const PcSpecs laptop = specs("11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz", 5,
                               "Intel Corporation TigerLake-LP GT2 [Iris Xe Graphics]", 9, false, 8, 40);
  const Json fail = check_specs("palworld", laptop);
  EXPECT_EQ(fail["verdict"], "fail");
  // With several failures the first in check order is named, here the processor before memory and
  // graphics.
  EXPECT_EQ(fail["bottleneck"], "cpu");
  EXPECT_EQ(fail["fails"], Json::array({"CPU tier 5 vs required 6 (your 11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz)",
                                        "8 GB RAM vs required 16 GB",
                                        "needs a discrete GPU — your Intel Corporation TigerLake-LP GT2 [Iris Xe "
                                        "Graphics] is integrated"}));
  EXPECT_EQ(fail["ok"], Json::array({"Disk OK (40 GB free, needs 40 GB)"})) << "free space equal to the size is met";
  EXPECT_EQ(summary_text(fail).substr(0, summary_text(fail).find('\n')),
            "❌ **Palworld** probably won't run well on this PC.");

  PcSpecs small = gaming_pc();
  small.ram_gb = 4;
  small.disk_free_gb = 10;
  const Json two = check_specs("baldurs gate 3", small);
  // Memory is checked before disk, so it is the bottleneck although the disk falls shorter: 4 of 8
  // GB against 10 of 150 GB.
  EXPECT_EQ(two["bottleneck"], "ram");
  EXPECT_EQ(two["fails"], Json::array({"4 GB RAM vs required 8 GB", "10 GB free vs 150 GB install size"}));
  EXPECT_EQ(summary_text(two), "❌ **Baldur'S Gate 3** probably won't run well on this PC.\n• 4 GB RAM vs required 8 GB\n"
                               "• 10 GB free vs 150 GB install size");

  // Default specs have empty names and zero figures; the texts then say "your CPU" and "your GPU"
  // in place of a name.
  const PcSpecs unknown{};
  const Json nameless = check_specs("palworld", unknown);
  EXPECT_EQ(nameless["fails"][0], "CPU tier 0 vs required 6 (your CPU)");
  // Index 2, because the failure for 0 GB of memory sits between processor and graphics.
  EXPECT_EQ(nameless["fails"][2], "needs a discrete GPU — your GPU is integrated");
  // In a line that passes, an empty adapter name is printed as a dash instead.
  EXPECT_EQ(check_specs("cs2", specs("", 9, "", 9, true, 64, 900))["ok"][2],
            "GPU OK (-)");

  const Json missing = check_specs("some indie thing", unknown);
  // A title outside the catalogue gets no verdict; the reply carries the query and the specs, from
  // which summary_text builds its answer.
  EXPECT_EQ(missing, (Json{{"found", false}, {"query", "some indie thing"}, {"specs", specs_json(unknown)}}));
  EXPECT_EQ(summary_text(missing),
            "I don't have **some indie thing** in my local catalog. Your PC: CPU unknown, 0 GB RAM, GPU unknown, 0 GB "
            "free. If you can share the game's minimum spec I can compare.");
}

TEST(GameAdvisorVerdict, CatalogueAndAliasesAreComplete) {
  // These exact counts fail as soon as an entry is added or removed, so they must be changed along
  // with the tables.
  EXPECT_EQ(KNOWN_APPS.size(), 73u);
  EXPECT_EQ(ALIASES.size(), 92u);
  // Looks up the target of each alias, so that renaming a catalogue key cannot leave an alias
  // pointing at nothing.
  for (const Alias& a : ALIASES) EXPECT_TRUE(resolve_name(a.key)) << a.alias << " names an unknown key";
  // Pins both ends of the table, so a new entry has to go between them.
  EXPECT_EQ(KNOWN_APPS.front().key, "valorant");
  EXPECT_EQ(KNOWN_APPS.back().key, "obs studio");
}

platform::GraphicsAdapter adapter(const char* name, bool integrated = false) {
  platform::GraphicsAdapter a;
  a.name = name;
  a.integrated = integrated;
  return a;
}

// The advisor is declared last because its initialiser uses the four fakes above it.
struct AdvisorRig {
  fakes::FakeHardwareFacts hardware;
  fakes::FakeSystemProbe probe;
  fakes::FakeMetricsSource metrics;
  fakes::FakeClock clock;
  GameAdvisor advisor{hardware, probe, metrics, clock};
};

TEST(GameAdvisorSpecs, BestAdapterCachedProcessorLiveMemoryAndDisk) {
  AdvisorRig rig;
  platform::HardwareFacts facts;
  facts.cpu_name = "Intel(R) Core(TM) i7-12700H";
  facts.cpu_cores = 14;
  // The tiers are 3, 7 and 7, so the second adapter wins by its tier although it isn't listed
  // first.
  facts.adapters = {
      adapter("Intel Corporation Alder Lake-P GT2 [Iris Xe Graphics]", true),
      adapter("NVIDIA Corporation GA106M [GeForce RTX 3060 Mobile / Max-Q]"),
      adapter("NVIDIA Corporation GA104 [GeForce RTX 3060 Ti]"),  // same tier: the earlier one stays
  };
  rig.hardware.set(facts);
  rig.probe.memory = std::int64_t{16} * 1073741824 + 536870912;  // 16.5 GB: ties go to even
  // Total first, then free, in bytes. The results count units of 1073741824 bytes, so these become
  // 512 and 100.
  rig.probe.disk = platform::DiskUsage{512ull * 1073741824, 100ull * 1073741824};

  PcSpecs s = rig.advisor.get_pc_specs();
  EXPECT_EQ(s.cpu_tier, 8);
  EXPECT_EQ(s.cpu_cores, 14);
  EXPECT_EQ(s.gpu_name, "NVIDIA Corporation GA106M [GeForce RTX 3060 Mobile / Max-Q]");
  EXPECT_EQ(s.gpu_tier, 7);
  EXPECT_TRUE(s.gpu_discrete);
  EXPECT_EQ(s.ram_gb, 16);
  EXPECT_EQ(s.disk_free_gb, 100);
  EXPECT_EQ(s.disk_total_gb, 512);

  rig.probe.disk = platform::DiskUsage{512ull * 1073741824, 20ull * 1073741824};
  // 299 s and the 1 s added further down make exactly 300, which already counts as stale.
  rig.clock.steady += std::chrono::seconds(299);
  EXPECT_EQ(rig.advisor.get_pc_specs().disk_free_gb, 20) << "disk is read live";
  EXPECT_EQ(rig.hardware.reads(), 1) << "processor and graphics come from the cache";
  rig.clock.steady += std::chrono::seconds(1);
  rig.advisor.get_pc_specs();
  EXPECT_EQ(rig.hardware.reads(), 2) << "300 s later the cache is stale";
  // No time has passed since the last read, so only the argument true can cause this third one.
  rig.advisor.get_pc_specs(true);
  EXPECT_EQ(rig.hardware.reads(), 3);

  // A failed disk read counts as 0 GB free instead of stopping the check. The disk line is the
  // last in fails, hence back().
  rig.probe.disk = fail("no statvfs");
  EXPECT_EQ(rig.advisor.check_pc_for("valorant")["fails"].back(), "0 GB free vs 30 GB install size");
}

TEST(GameAdvisorSpecs, FallbacksWithoutAdaptersOrNames) {
  AdvisorRig rig;
  // Used for the core count only. The processor tier of 4 below is the one an empty name gets and
  // just happens to be the same number.
  rig.metrics.physical = 4;
  PcSpecs none = rig.advisor.get_pc_specs();
  EXPECT_EQ(none.cpu_tier, 4);
  EXPECT_EQ(none.cpu_cores, 4) << "cores from the metrics when the hardware does not say";
  EXPECT_EQ(none.gpu_tier, 0);
  EXPECT_EQ(none.gpu_name, "");

  platform::HardwareFacts facts;
  // Without the ID list an adapter is only its IDs; an APU whose listed name the rules do not
  // know is still integrated graphics.
  facts.adapters = {adapter("1002:15bf", true)};
  rig.hardware.set(facts);
  // The clock has not moved since the first call, so without true the cached facts would be used
  // again.
  PcSpecs apu = rig.advisor.get_pc_specs(true);
  EXPECT_EQ(apu.gpu_tier, 2);
  EXPECT_FALSE(apu.gpu_discrete);
  // Also a bare ID, but not marked integrated, so it keeps the tier 3 of an unknown name; the
  // integrated flag is what gave 2 above.
  facts.adapters = {adapter("10de:2504")};
  rig.hardware.set(facts);
  PcSpecs unlisted = rig.advisor.get_pc_specs(true);
  EXPECT_EQ(unlisted.gpu_tier, 3);
  EXPECT_FALSE(unlisted.gpu_discrete);
}

}  // namespace
}  // namespace tavro::assistant
