// The output folder of a run: what an earlier run left there, the refusal
// to mix a new run with it, --overwrite (removing only files the tool
// writes), and a folder the run created that is removed again when the run
// fails (or is interrupted) before any frame is complete.
#pragma once
#include <string>
#include <vector>

namespace vantrel_host {

// The files the tool writes into a folder, found there: run.json,
// summary.json, frame_NNNN.csv, frame_NNNN_FIELD.png and the temporaries of
// those names left by another process (NAME.partPID).
std::vector<std::string> tool_files_in(const std::string& dir);

// "summary.json, run.json and 12 frame files": what tool_files_in found, for messages.
std::string describe_tool_files(const std::vector<std::string>& names);

// Removes the named files from dir; HostError naming a file that cannot go.
void remove_files(const std::string& dir, const std::vector<std::string>& names);

// Creates the folder (and its parents) when missing. Until keep() is called,
// an interrupt or the destructor removes the folder again if this created
// it and it is empty.
class OutputFolder {
public:
    explicit OutputFolder(std::string dir);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::string& path() const { return dir_; }
    std::string file(const std::string& name) const;
    void keep();

private:
    std::string dir_;
    bool created_ = false;
    int cleanup_slot_ = -1;
};

} // namespace vantrel_host
