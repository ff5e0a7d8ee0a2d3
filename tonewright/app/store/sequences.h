// The sequence library: the 500 factory sequences ("factory:<n>") beside the
// user's own sequence files (named by their path), listed, read, saved,
// renamed and deleted. Factory entries cannot be changed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tonewright/app/patch/records.h"
#include "tonewright/app/store/answer.h"
#include "tonewright/app/store/sequence_file.h"

namespace tonewright {

std::vector<SeqListEntry> list_sequences();
std::vector<std::string> sequence_genres();
Answer<SeqDto> get_sequence(std::string_view id);
Answer<SeqListEntry> save_sequence(std::string_view name, std::string_view genre, SeqDto seq);
Answer<SeqListEntry> rename_sequence(std::string_view id, std::string_view name, std::string_view genre);
std::string delete_sequence(std::string_view id);

// The canonical path of the user file an id names, inside the sequences folder.
Answer<std::filesystem::path> resolve_user_sequence(const std::filesystem::path& sequences_folder, std::string_view id);

}  // namespace tonewright
