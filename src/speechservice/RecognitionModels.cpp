/*
 * Finds the recogniser models under a folder. findRecognitionModels hands each subfolder to
 * modelIn, which sorts the subfolder's entries into acoustic model, language model and dictionary.
 * Subfolders missing any of the three are dropped, and the rest are sorted by their lower-cased
 * folder name.
 */
#include "speechservice/RecognitionModels.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

namespace speechservice {

namespace fs = std::filesystem;

namespace {

// Entries come in directory order, so when there are several candidates the first acoustic folder
// and dictionary seen are kept; a folder that cannot be read sets `error` and yields nothing.
std::optional<RecognitionModel> modelIn(const fs::path& folder)
{
    RecognitionModel model;
    model.language = folder.filename().string();
    std::transform(
        model.language.begin(), model.language.end(), model.language.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code kindError;
        if (entry.is_directory(kindError)) {
            if (model.acousticModel.empty() && fs::is_regular_file(entry.path() / "mdef", kindError))
                model.acousticModel = entry.path().string();
        } else if (name.ends_with(".lm.bin")) {
            // A phone-loop model recognises sounds, not words; the word model wins.
            if (model.languageModel.empty() || !name.ends_with("-phone.lm.bin"))
                model.languageModel = entry.path().string();
        } else if (name.ends_with(".dict") && model.dictionary.empty()) {
            model.dictionary = entry.path().string();
        }
    }
    // A folder that holds only phone-loop models still ends with one in languageModel, so it is
    // rejected here.
    if (error || model.acousticModel.empty() || model.languageModel.empty() || model.dictionary.empty()
        || model.languageModel.ends_with("-phone.lm.bin"))
        return std::nullopt;
    return model;
}

}

std::vector<RecognitionModel> findRecognitionModels(const std::string& folder)
{
    std::vector<RecognitionModel> models;
    std::error_code error;
    // A top folder that is missing or cannot be read sets `error`, and the result is an empty
    // list.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::error_code kindError;
        if (!entry.is_directory(kindError))
            continue;
        if (auto model = modelIn(entry.path()))
            models.push_back(std::move(*model));
    }
    std::sort(models.begin(), models.end(), [](const auto& a, const auto& b) { return a.language < b.language; });
    return models;
}

}
