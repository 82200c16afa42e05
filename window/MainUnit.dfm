object Form1: TForm1
  Left = 339
  Top = 80
  Width = 308
  Height = 427
  VertScrollBar.Tracking = True
  Caption = 'Form1'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  PixelsPerInch = 96
  TextHeight = 13
  object MasterPanel: TPanel
    Left = 0
    Top = 0
    Width = 300
    Height = 25
    Align = alTop
    BevelOuter = bvNone
    TabOrder = 0
    object ErrLabel: TLabel
      Left = 0
      Top = 0
      Width = 300
      Height = 25
      Align = alClient
      Alignment = taCenter
      AutoSize = False
      Layout = tlCenter
    end
    object ScanButton: TButton
      Left = 0
      Top = 0
      Width = 73
      Height = 25
      Caption = '&Scan'
      TabOrder = 0
      OnClick = ScanButtonClick
    end
  end
end
