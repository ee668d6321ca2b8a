#pragma once

// RecognitionModels: the speech recogniser's models installed on this machine, one per
// language, found when the service starts (nothing is loaded then). Each language's
// package puts a folder named after its language tag ("en-us") under the models folder,
// holding the acoustic model (a folder with its "mdef"), the language model ("*.lm.bin")
// and the pronunciation dictionary ("*.dict"). A folder that lacks one of them is passed
// over.

#include <string>
#include <string_view>
#include <vector>

namespace speechservice {

struct RecognitionModel {
    // Lower case, as the folder is named: "en-us".
    std::string language;
    std::string acousticModel;
    std::string languageModel;
    std::string dictionary;
};

// Where the Debian packages put them.
inline constexpr std::string_view kSystemModelsFolder = "/usr/share/pocketsphinx/model";

// The models under `folder`, by language tag.
std::vector<RecognitionModel> findRecognitionModels(const std::string& folder);

}
