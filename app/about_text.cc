/*
 * Builds the About page as one UTF-8 string: the title and version, then fixed Russian prose under
 * dashed headings, with a list of the patch commands before the closing part. Only the command
 * list is computed: it follows CommandTable() in the table's own order and puts a group comment
 * wherever the family changes. Nothing is kept between calls.
 */
#include "app/about_text.h"

#include <string_view>

#include "mirvald_version.h"
#include "patch/patch_engine.h"

namespace mirvald {
namespace {

void Heading(std::string& text, std::string_view title) {
  text.append(title).append("\n");
  // One dash per character (UTF-8 continuation bytes do not count).
  for (unsigned char c : title) {
    // Continuation bytes have the form 10xxxxxx, so the mask leaves 0x80 for them alone. "Команды"
    // takes 14 bytes but has 7 letters and gets 7 dashes.
    if ((c & 0xC0) != 0x80) text += '-';
  }
  text += '\n';
}

std::string_view GroupComment(CommandFamily family) {
  switch (family) {
    case CommandFamily::kFile:
      return "// Команды для работы с файлами и папками:";
    case CommandFamily::kLtx:
      return "// Команды для работы с LTX-файлами (сначала LTXLoad, затем "
             "LTXSelectSection):";
    case CommandFamily::kText:
      return "// Команды для работы с другими (текстовыми) файлами (сначала "
             "Load):";
  }
  // Reached only by a value that has no case above; AboutText would then print an empty line where
  // the comment goes.
  return {};
}

}  // namespace

std::string AboutText() {
  std::string text;
  text.append(kApplicationTitle).append("\n");
  text.append("Версия ").append(kVersion).append("\n\n");

  Heading(text, "О программе");
  text +=
      "Программа устанавливает моды для игры и управляет ими.\n"
      "Моды, с которыми она работает, — это файлы с расширением \".mvmd\":\n"
      "обычные zip-архивы с особым содержимым.\n"
      "Моды можно также скачивать из Интернета прямо через программу\n"
      "(страница \"Скачать мод\").\n"
      "За модами, которые выкладывают другие пользователи, никто не\n"
      "следит, поэтому вы используете их на свой страх и риск: они могут\n"
      "навредить игре и вашим файлам.\n\n";

  Heading(text, "Формат мода");
  text +=
      "Файл мода — это zip-архив с расширением \".mvmd\". В нём лежат:\n"
      "  info.txt — информация о моде;\n"
      "  preview.gif — скриншот мода (необязательно);\n"
      "  main.patch — главный файл: действия, которые выполняет мод;\n"
      "  и любые другие файлы, которые использует main.patch.\n\n"
      "Структура info.txt, по строкам:\n"
      "  1 — имя файла мода;\n"
      "  2 — название мода;\n"
      "  3 — тип мода;\n"
      "  4 — автор мода;\n"
      "  5 — версия мода;\n"
      "  6 — версия игры, которая нужна моду;\n"
      "  все следующие строки — описание мода.\n\n"
      "main.patch содержит команды, понятные программе. Они выполняются\n"
      "одна за другой, по одной команде в строке; параметры отделяются\n"
      "символом \"@\", и после каждого параметра ставится \"@\".\n\n";

  Heading(text, "Команды");
  bool first = true;
  // This starting value is never compared: first is true for the first command and settles the
  // test below on its own.
  CommandFamily family = CommandFamily::kFile;
  for (const CommandInfo& command : CommandTable()) {
    // The family is compared with that of the command before, so the table must keep each family's
    // commands together; a family split in two would get its comment twice.
    if (first || command.family != family) {
      if (!first) text += '\n';
      text.append(GroupComment(command.family)).append("\n");
      family = command.family;
      first = false;
    }
    // Lines follow the syntax of main.patch, with "@" after the name and after each parameter. A
    // command without fields shows as its name and one "@".
    text.append(command.name).append("@");
    for (std::string_view field : command.fields) {
      text.append(field).append("@");
    }
    text.append(" — ").append(command.about).append("\n");
  }

  text +=
      "\n\n"
      "Пожелания, предложения и замечания присылайте разработчикам\n"
      "программы (The M.I.R.V.A.L.D. Mod Manager developers) через раздел\n"
      "обсуждений (issues) её репозитория исходного кода.\n"
      "Сообщая об ошибке, укажите версию программы (mirvald --version) и\n"
      "приложите файл mirvald.log из папки игры.\n"
      "Каталог модов в Интернете открывается на странице \"Скачать мод\".\n";
  return text;
}

}  // namespace mirvald
