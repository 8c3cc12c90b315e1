// The window's place and the file dialogs' folder kept between runs.
#include "ui/qt/window_memory.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>

namespace bx::ui {
namespace {

// Each test gets its own temporary directory, named from the process id and the test name, so
// separate tests and concurrent runs do not share an ini file.
class WindowMemoryTest : public testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("bx-memory-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        // Only the path is built here; no file exists until a test writes one.
        path = QString::fromStdString((dir / "braxo-window.ini").string());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Writes the text byte for byte, bypassing writeWindowMemory, so a test can plant any file
    // contents it likes.
    void writeRaw(const std::string& text) {
        std::ofstream(path.toStdString(), std::ios::binary) << text;
    }

    std::filesystem::path dir;
    QString path;
};

// Saves a 400x300 widget's geometry and a folder with non-ASCII characters, then reads both back
// and applies the geometry to a fresh widget. Only the size is compared.
TEST_F(WindowMemoryTest, PlaceAndFolderComeBackInTheNextRun) {
    QWidget first;
    first.setGeometry(120, 80, 400, 300);
    WindowMemory m;
    m.geometry = first.saveGeometry();
    m.folder = QStringLiteral("/home/operator/代码");
    ASSERT_TRUE(writeWindowMemory(path, m));

    const WindowMemory back = readWindowMemory(path);
    EXPECT_EQ(back.folder, m.folder);
    QWidget next;
    ASSERT_TRUE(restoreWindowGeometry(&next, back));
    EXPECT_EQ(next.size(), QSize(400, 300));
}

// For every case the reader must return an empty folder, and the restore must fail and leave the
// widget at 200x100.
TEST_F(WindowMemoryTest, MissingDamagedOrOversizedFilesAreIgnored) {
    struct Case {
        const char* name;
        std::string content;
        bool present;
    } cases[] = {
        {"missing", "", false},
        {"not base64 geometry", "[window]\ngeometry=@@@not geometry@@@\n", true},
        {"binary noise", std::string("\x01\xff\x00[\x80=", 6), true},
        {"oversized", "[files]\nfolder=" + std::string(64 * 1024, 'a') + "\n", true},
    };
    for (const Case& c : cases) {
        // Clears the file left by the previous case, so the missing case really has no file.
        std::filesystem::remove(path.toStdString());
        if (c.present) writeRaw(c.content);
        const WindowMemory m = readWindowMemory(path);
        EXPECT_TRUE(m.folder.isEmpty()) << c.name;
        QWidget w;
        w.resize(200, 100);
        EXPECT_FALSE(restoreWindowGeometry(&w, m)) << c.name;
        EXPECT_EQ(w.size(), QSize(200, 100)) << c.name;
    }
}

}  // namespace
}  // namespace bx::ui
