// The runner factory: the name -> creator map and the specification split.
#include "install/OLInteractFactory.h"

COLInteractFactory::COLInteractFactory()
{
    m_mapCreator[L"CConfigOLInteract"] = &CreateConfigOLInteract;
    m_mapCreator[L"CCInnosetupOLInteract"] = &CreateInnosetupOLInteract;
}

void COLInteractFactory::SplitSpec(const std::wstring& spec, std::wstring& name, std::wstring& argument)
{
    const size_t comma = spec.find(L',');
    // Only the first comma splits, so "Name,a,b" gives the argument "a,b"; a leading comma (",x")
    // keeps the whole text as the name, which matches no registered runner.
    if (comma != std::wstring::npos && comma > 0) {
        name = spec.substr(0, comma);
        argument = spec.substr(comma + 1);
    } else {
        name = spec;
        argument.clear();
    }
}

std::unique_ptr<IOLInteract> COLInteractFactory::CreateRunner(const std::wstring& spec,
                                                              const std::wstring& progressFile,
                                                              const std::wstring& file,
                                                              const OLProgressCallback& fnProgress) const
{
    std::wstring name, argument;
    SplitSpec(spec, name, argument);
    auto it = m_mapCreator.find(name);
    // An unregistered name yields null rather than a fallback runner, so callers must check the
    // result.
    if (it == m_mapCreator.end()) return nullptr;
    // The creator takes the file before the progress file, the reverse of CreateRunner's own
    // parameter order.
    return it->second(file, progressFile, argument, fnProgress);
}
