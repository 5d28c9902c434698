// The collaboration product's end command, from the product to the running capture program: a
// person draws a stroke while KavroTeamSpot runs; when the product announces its end, Tavrin
// leaves a snapshot of the drawing in the product's "sessionend" folder and starts an empty
// document without asking whether to save the one it had.

#include "CaptureRoad.h"

#include <QDeadlineTimer>
#include <QProcess>

using namespace kavro;
using namespace kavro::servicetest;
namespace fs = std::filesystem;

namespace {

bool HasRecoveryCopy(const fs::path& folder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".QSA")
            return true;
    return false;
}

// KavroTeamSpot, with its output read as it comes.
class CProduct {
public:
    CProduct(const fs::path& lockFile, const fs::path& root)
    {
        m_process.start(QStringLiteral(KAVRO_BIN_DIR "/KavroTeamSpot"),
            { QString::fromStdString(lockFile.string()), QString::fromStdString(root.string()) });
    }
    ~CProduct()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The rest of the line after the first occurrence of text, once the product has said it.
    std::optional<std::string> WaitFor(const std::string& text)
    {
        QDeadlineTimer deadline(30000);
        std::optional<std::string> rest = LineAfter(text);
        while (!rest && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
            m_output += m_process.readAllStandardOutput().toStdString();
            rest = LineAfter(text);
        }
        return rest;
    }
    void Tell(const char* line) { m_process.write(line), m_process.write("\n"); }
    const std::string& Output() const { return m_output; }

private:
    std::optional<std::string> LineAfter(const std::string& text) const
    {
        const size_t at = m_output.find(text);
        const size_t end = at == std::string::npos ? at : m_output.find('\n', at);
        if (end == std::string::npos)
            return std::nullopt;
        return m_output.substr(at + text.size(), end - at - text.size());
    }

    QProcess m_process;
    std::string m_output;
};

} // namespace

using CollaborationEnd = CCaptureRoad;

TEST_F(CollaborationEnd, TheProductsEndLeavesASnapshotOfTheDrawingAndAnEmptyDocumentWithoutAQuestion)
{
    const fs::path lockFile = m_sandbox.Root() / "teamspot.run";
    const fs::path root = m_sandbox.Root() / "snapshots";
    CRegistryStore machine(RegistryRoot::LocalMachine);
    const std::u16string key = u"Software\\Tidebreak\\TeamSpot";
    machine.SetDword(key, u"KavroMode", 1);
    machine.SetString(key, u"TeamSpotRunLockFile", lockFile.u16string());
    machine.SetString(key, u"KavroSaveRoot", root.u16string());
    ASSERT_NO_FATAL_FAILURE(StartPenRoad());
    CFolderWatch watch({ RecoveryFolder(), m_sandbox.Root(), m_sandbox.Root() / "objects" });
    CProduct product(lockFile, root);
    ASSERT_TRUE(product.WaitFor("watching")) << product.Output();

    const fs::path log = m_sandbox.Root() / "capture.log";
    m_capture = StartCapture(log);
    ASSERT_TRUE(m_capture);
    ASSERT_TRUE(watch.WaitUntil(CaptureIsReady)) << "Tavrin opened no device session";
    // The stroke is in the document once its recovery copy is there.
    ASSERT_TRUE(m_service->Pen("port 3\nstroke 1 100 100 900 500 21\n"));
    ASSERT_TRUE(watch.WaitUntil([&] { return HasRecoveryCopy(RecoveryFolder()); })) << TextOf(log);
    const size_t saidBefore = TextOf(log).size();

    product.Tell("end");
    EXPECT_EQ(product.WaitFor("posted end "), "1") << product.Output();
    const std::optional<std::string> snapshot = product.WaitFor("snapshot sessionend/");
    ASSERT_TRUE(snapshot) << product.Output() << TextOf(log);
    const fs::path folder = root / "sessionend" / snapshot->substr(0, snapshot->find(' '));
    EXPECT_EQ(StrokesInFile(folder / "kavro_save.wbd"), 1);
    EXPECT_GT(fs::file_size(folder / "kavro_save.png"), 0u);

    // The drawing was let go: its recovery copies went with it, and nothing was asked.
    EXPECT_TRUE(watch.WaitUntil([&] { return !HasRecoveryCopy(RecoveryFolder()); }));
    // A document still modified would ask about saving before the program ends.
    ASSERT_TRUE(m_capture->Terminate(SIGTERM));
    const std::optional<int> status = m_capture->Wait(30000);
    ASSERT_TRUE(status.has_value()) << TextOf(log);
    EXPECT_EQ(*status, 0);
    const std::string said = TextOf(log);
    EXPECT_EQ(said.find("[message]", saidBefore), std::string::npos) << said.substr(saidBefore);
}
