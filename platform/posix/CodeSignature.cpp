#include "platform/CodeSignature.h"

namespace Quorvel::Platform
{
CodeSignature CheckCodeSignature(const std::string&)
{
    CodeSignature signature;
    signature.problem = "this system has no verifier of Authenticode signatures";
    return signature;
}
} // namespace Quorvel::Platform
