/*
 * Builds the shared error trace, where each new error wraps the previous last one, and counts
 * nesting depth against the set limit or the hard one.
 */
#include "cloudstore/CSJsonBase.h"

void CSJsonBase::addErrorWithCode_description(long code, const std::string& description)
{
    platform::Error error(kCSJsonErrorDomain, code, { { platform::kLocalizedDescriptionKey, description } });
    if (!m_errorTrace.empty())
        error.setUnderlying(m_errorTrace.back());
    m_errorTrace.push_back(std::move(error));
}

bool CSJsonBase::enterLevel()
{
    ++m_depth;
    // 0 and anything above 2048 both mean 2048. A limit of 512 fails on the 513th level; a limit
    // of 5000 fails on the 2049th.
    std::uint32_t limit = m_maxDepth == 0 || m_maxDepth > kHardDepthLimit ? kHardDepthLimit : m_maxDepth;
    if (m_depth > limit) {
        addErrorWithCode_description(7, "Nested too deep");
        return false;
    }
    return true;
}

std::string CSJsonBase::describeErrorTrace(const std::vector<platform::Error>& trace)
{
    // An empty trace gives "()".
    std::string text = "(";
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (i)
            text += ", ";
        text += trace[i].localizedDescription();
    }
    return text + ")";
}
