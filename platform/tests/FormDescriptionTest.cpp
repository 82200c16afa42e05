#include "FormDescription.h"

#include <gtest/gtest.h>

TEST(FormDescription, ReadsNestedObjectsAndEveryKindOfValue) {
  const TObjectDescription Root = ParseFormDescription(
      "object Form1: TForm1\n"
      "  Width = 308\n"
      "  Color = $00FF0000\n"
      "  Caption = 'It''s'\n"
      "  VertScrollBar.Tracking = True\n"
      "  Font.Style = [fsBold, fsItalic]\n"
      "\n"
      "  object Strip: TPanel\n"
      "    Top = -5\n"
      "    object Text: TLabel\n"
      "    end\n"
      "  end\n"
      "end\n");
  EXPECT_EQ(Root.Name, "Form1");
  EXPECT_EQ(Root.ClassName, "TForm1");
  ASSERT_EQ(Root.Properties.size(), 5u);
  EXPECT_EQ(Root.Properties[0].second.AsInteger(), 308);
  EXPECT_EQ(Root.Properties[1].second.AsColor(), 0x00FF0000u);
  EXPECT_EQ(Root.Properties[2].second.AsString(), "It's");
  EXPECT_EQ(Root.Properties[3].first, "VertScrollBar.Tracking");
  EXPECT_TRUE(Root.Properties[3].second.AsBoolean());
  EXPECT_EQ(Root.Properties[4].second.Items, (std::vector<std::string>{"fsBold", "fsItalic"}));
  ASSERT_EQ(Root.Children.size(), 1u);
  EXPECT_EQ(Root.Children[0].Line, 8);
  EXPECT_EQ(Root.Children[0].Properties[0].second.AsInteger(), -5);
  ASSERT_EQ(Root.Children[0].Children.size(), 1u);
  EXPECT_EQ(Root.Children[0].Children[0].ClassName, "TLabel");
}

TEST(FormDescription, MalformedTextIsRejectedNamingItsLine) {
  const struct {
    const char* Text;
    int Line;
  } Cases[] = {
      {"", 1},
      {"object Form1 TForm1\nend\n", 1},
      {"object Form1: TForm1\n  Width 308\nend\n", 2},
      {"object Form1: TForm1\n  Caption = 'open\nend\n", 2},
      {"object Form1: TForm1\n  Width =\nend\n", 2},
      {"object Form1: TForm1\n  Width = 3 4\nend\n", 2},
      {"object Form1: TForm1\n  Style = [fsBold\nend\n", 2},
      {"object Form1: TForm1\n  object P: TPanel\n  end\n", 3},
      {"object Form1: TForm1\nend\nend\n", 3},
      {"thing Form1: TForm1\nend\n", 1},
      {"object Form1: TForm1\n  Width = --5\nend\n", 2},
      {"object Form1: TForm1\n  Width = $-5\nend\n", 2},
      {"object Form1: TForm1\n  Width = -99999999999999999999\nend\n", 2},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    try {
      ParseFormDescription(Case.Text);
      ADD_FAILURE() << "accepted";
    } catch (const TFormDescriptionError& Error) {
      EXPECT_EQ(Error.Line(), Case.Line);
      EXPECT_NE(std::string(Error.what()).find("line " + std::to_string(Case.Line)),
                std::string::npos);
    }
  }
}

TEST(FormDescription, TypedReadersRejectTheWrongKind) {
  const TObjectDescription Root = ParseFormDescription(
      "object F: TForm\n  A = 'x'\n  B = clNoSuchColour\n  C = Maybe\n  D = 99999999999\nend\n");
  EXPECT_THROW(Root.Properties[0].second.AsInteger(), TFormDescriptionError);
  EXPECT_THROW(Root.Properties[1].second.AsColor(), TFormDescriptionError);
  EXPECT_THROW(Root.Properties[2].second.AsBoolean(), TFormDescriptionError);
  EXPECT_THROW(Root.Properties[3].second.AsInteger(), TFormDescriptionError);
}
