// The spectrum window's placement text, default place, magnetic docking and
// following, by table.
#include "caverla/plugin/src/spectrum/geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace caverla::spectrum {
namespace {

const Rect kOwner{0, 0, 1000, 800};

TEST(SpectrumPlacement, TextsAreReadOnlyWhenWhole) {
  const std::vector<Rect> monitors{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
  struct Case {
    const char* text;
    std::optional<Placement> want;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"1630,120,560,320,1,0", Placement{{1630, 120, 2190, 440}, Dock::Right, 0}},
      {"100,100,150,300,0,0", std::nullopt},  // too narrow
      {"100,100,300,119,0,0", std::nullopt},  // too low
      {"100,100,200,120,0,0", Placement{{100, 100, 300, 220}, Dock::Free, 0}},
      {"100,100,600,300,7,25", Placement{{100, 100, 700, 400}, Dock::Free, 25}},
      {" 10 , 20 ,300 , 200, 2 , -5 ", Placement{{10, 20, 310, 220}, Dock::Bottom, -5}},
      {"1,2,x,300,200,4,0", Placement{{1, 2, 301, 202}, Dock::Top, 0}},  // a piece that does not read is skipped
      {"1,2,300,200,1", std::nullopt},
      {"1,2,300,200,1,0,9", std::nullopt},
      {"99999999999,2,300,200,1,0", std::nullopt},  // beyond 32 bits: five integers left
      {"2147483600,0,300,200,0,0", std::nullopt},
      {"5000,5000,300,200,0,0", std::nullopt},  // on no monitor
      {"3800,1000,300,200,3,0", Placement{{3800, 1000, 4100, 1200}, Dock::Left, 0}},  // partly on one
      {"-50,-20,300,200,+1,0", Placement{{-50, -20, 250, 180}, Dock::Right, 0}},
      {"1.5,2,300,200,1,0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_placement(c.text, monitors), c.want) << c.text;
  EXPECT_EQ(read_placement("100,100,600,300,0,0", {}), std::nullopt);
  EXPECT_EQ(placement_text({1630, 120, 2190, 440}, Dock::Right, 0), "1630,120,560,320,1,0");
  EXPECT_EQ(placement_text({-5, 7, 295, 207}, Dock::Free, -12), "-5,7,300,200,0,-12");
}

TEST(SpectrumPlacement, TheFirstOpeningDocksRightAtTheOwnersTop) {
  EXPECT_EQ(default_placement({100, 50, 1300, 914}, 96), (Placement{{1300, 50, 1860, 370}, Dock::Right, 0}));
  EXPECT_EQ(default_placement({100, 50, 1300, 914}, 144), (Placement{{1300, 50, 2140, 530}, Dock::Right, 0}));
  EXPECT_EQ(default_placement({0, 0, 10, 10}, 0).window, (Rect{10, 0, 570, 320}));
  EXPECT_EQ(snap_threshold(96), 20);
  EXPECT_EQ(snap_threshold(192), 40);
  EXPECT_EQ(snap_threshold(-3), 20);
}

TEST(SpectrumDocking, DraggedWindowsSnapToTheOwnersEdges) {
  struct Case {
    const char* what;
    Rect proposed;
    Borders borders;
    int dpi;
    Placement want;
  };
  const Case cases[] = {
      {"15 px right of the right edge", {1015, 100, 1315, 300}, {}, 96, {{1000, 100, 1300, 300}, Dock::Right, 100}},
      {"25 px away stays free", {1025, 100, 1325, 300}, {}, 96, {{1025, 100, 1325, 300}, Dock::Free, 33}},
      {"25 px at 192 dpi snaps", {1025, 100, 1325, 300}, {}, 192, {{1000, 100, 1300, 300}, Dock::Right, 100}},
      {"tops align", {1010, 12, 1310, 212}, {}, 96, {{1000, 0, 1300, 200}, Dock::Right, 0}},
      {"bottoms align", {990, 595, 1290, 795}, {}, 96, {{1000, 600, 1300, 800}, Dock::Right, 600}},
      {"left edge", {-310, 100, -10, 300}, {}, 96, {{-300, 100, 0, 300}, Dock::Left, 100}},
      {"under the bottom", {40, 810, 340, 1010}, {}, 96, {{40, 800, 340, 1000}, Dock::Bottom, 40}},
      {"under the bottom, lefts align", {-12, 790, 288, 990}, {}, 96, {{0, 800, 300, 1000}, Dock::Bottom, 0}},
      {"over the top, rights align", {700, -190, 1000, 10}, {}, 96, {{700, -200, 1000, 0}, Dock::Top, 700}},
      {"beside but not overlapping stays free", {1005, 900, 1305, 1100}, {}, 96, {{1005, 900, 1305, 1100}, Dock::Free, 33}},
      {"invisible borders count out", {1008, 100, 1322, 307}, {7, 0, 7, 7}, 96, {{993, 100, 1307, 307}, Dock::Right, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(magnetic_dock(c.proposed, c.borders, kOwner, c.dpi, 33), c.want) << c.what;
  EXPECT_EQ(borders_of({993, 100, 1307, 307}, {1000, 100, 1300, 300}).left, 7);
  EXPECT_EQ(borders_of({993, 100, 1307, 307}, {1000, 100, 1300, 300}).bottom, 7);
}

TEST(SpectrumDocking, DockedWindowsFollowTheOwner) {
  const Rect moved{200, 100, 1200, 900};
  struct Case {
    const char* what;
    Rect window;
    Borders borders;
    Dock dock;
    int offset;
    std::optional<Point> want;
  };
  const Case cases[] = {
      {"bottom, 40 along", {40, 800, 340, 1000}, {}, Dock::Bottom, 40, Point{240, 900}},
      {"bottom, already there", {240, 900, 540, 1100}, {}, Dock::Bottom, 40, std::nullopt},
      {"right", {1000, 0, 1300, 200}, {}, Dock::Right, 10, Point{1200, 110}},
      {"left takes its own width", {-300, 0, 0, 200}, {}, Dock::Left, 0, Point{-100, 100}},
      {"top takes its own height", {0, -200, 300, 0}, {}, Dock::Top, 5, Point{205, -100}},
      {"free never moves", {0, 0, 300, 200}, {}, Dock::Free, 0, std::nullopt},
      {"borders kept", {993, 0, 1307, 207}, {7, 0, 7, 7}, Dock::Right, 0, Point{1193, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(follow_position(c.window, c.borders, moved, c.dock, c.offset), c.want) << c.what;
}

}  // namespace
}  // namespace caverla::spectrum
