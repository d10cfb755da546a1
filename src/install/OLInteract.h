// IOLInteract: the interface of an installer runner, which starts one
// downloaded installer, blocks until it has ended and reports its progress.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// Progress callback of a runner: (display text, percent 0..100).
using OLProgressCallback = std::function<void(const std::wstring&, const double&)>;

// Why a runner did not start its installer. Anything but E_RUN_STARTED and
// E_RUN_SKIPPED means the package was not run.
enum E_RUN_OUTCOME {
    E_RUN_NOT_RUN = 0,   // Run has not been called yet
    E_RUN_STARTED,       // the installer was started (its own result is not judged)
    E_RUN_SKIPPED,       // nothing to do (e.g. the prerequisite is present)
    E_RUN_REFUSED,       // the package failed its signature check: never started
    E_RUN_START_FAILED,  // the package passed its check but could not be started
};

// Owned by the hub's install queue; created by COLInteractFactory. Run and
// WaitProgress are called on the hub's installation thread, in that order;
// QueryProgress and the callback run on the runner's progress thread (or on
// the installation thread for runners without one). Destruction joins the
// progress thread. After Run, WasRefused() tells the hub whether the package
// was refused because its signature check failed; the hub must then report
// the installation as failed whatever else it finds.
class IOLInteract {
public:
    IOLInteract(const std::wstring& file, const std::wstring& progressFile, const std::wstring& argument,
                const OLProgressCallback& fnProgress);
    virtual ~IOLInteract();
    IOLInteract(const IOLInteract&) = delete;
    IOLInteract& operator=(const IOLInteract&) = delete;

    // Slot 0: start the installer and block until it has ended.
    virtual bool Run() = 0;
    // Slot 1: join the progress thread if there is one.
    virtual void WaitProgress();
    // Slot 2: the installer's progress in percent.
    virtual double QueryProgress() = 0;

    // True when Run refused the package (bad, missing or foreign signature).
    bool WasRefused() const { return m_nOutcome.load() == E_RUN_REFUSED; }
    E_RUN_OUTCOME GetRunOutcome() const { return m_nOutcome.load(); }

    const std::wstring& GetFile() const { return m_strFile; }
    const std::wstring& GetArgument() const { return m_strArgument; }
    // m_strArgument when set, else m_strFile: the text shown with the progress.
    std::wstring GetDisplayText() const;

protected:
    void SetRunOutcome(E_RUN_OUTCOME n) { m_nOutcome.store(n); }
    // Calls m_fnProgress when it is set.
    void ReportProgress(double percent);
    // Joins m_thProgress if joinable; derived destructors call it first so
    // the thread never runs into a half-destroyed object.
    void JoinProgressThread();

    std::wstring m_strFile;
    std::wstring m_strProgressFile;
    std::wstring m_strArgument;
    std::thread m_thProgress;
    std::atomic<bool> m_bStop{false};
    OLProgressCallback m_fnProgress;

private:
    std::atomic<E_RUN_OUTCOME> m_nOutcome{E_RUN_NOT_RUN};
};
